// The program's run from its arguments to its exit code.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// Exit code of a run in which a copy or patch could not be written.
constexpr int kExitWriteFailed = 2;

/// The run itself, with the settings of its command line. Returns kExitWriteFailed when a
/// file's copy or patch could not be written, else 0 when a hit was counted, else 1; ends
/// early by UsageExit, FatalExit or a platform::RunError that nothing handles.
int run(const Settings& settings, platform::Console& console, platform::FileSystem& fileSystem);

/// The run with its endings: the usage text, the warning box and the report of an
/// unhandled error each turned into their output and exit code. main calls this.
int mainEntry(const std::vector<std::string>& arguments, platform::Console& console,
              platform::FileSystem& fileSystem);

/// The report of an unhandled error, without its final line end.
platform::MixedText unhandledErrorReport(const std::string& kind,
                                         const platform::MixedText& message, uint32_t place);

}  // namespace qorvit
