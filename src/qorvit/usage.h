// The usage text that the run shows for a bad command line and for --help.
#pragma once

namespace platform {
class Console;
}

namespace qorvit {

/// The 20 lines of the usage text, without their line ends.
extern const char* const kUsageLines[20];

/// Writes the usage text, each line with the platform's line end.
void writeUsage(platform::Console& console);

}  // namespace qorvit
