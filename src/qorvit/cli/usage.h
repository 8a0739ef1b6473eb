// The usage text that the run shows for a bad command line and for --help.
#pragma once

namespace platform {
class Console;
}

namespace qorvit {

/// The 20 lines of the usage text, without their line ends.
extern const char* const kUsageLines[20];
/// The lines that --help shows after them: the options beyond the classic set.
extern const char* const kHelpLines[6];

/// Writes the usage text, each line with the platform's line end; for --help (help) the
/// help lines follow.
void writeUsage(platform::Console& console, bool help = false);

}  // namespace qorvit
