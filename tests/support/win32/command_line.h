// Windows command lines for the program runner: the raw text that the program splits by
// its own rules.
#pragma once

#include <string>

#include "support/program_runner.h"

namespace testing_support {

/// A path of the build machine ("/work/...") as Windows programs under Wine see it.
std::string windowsPath(const std::string& path);

/// One argument as the program's splitting rules read it back: quoted when it holds a blank
/// or is empty. Raises std::logic_error for a double quote, which no argument can hold.
std::string quoteArgument(const std::string& argument);

/// Runs the qorvit binary with the text after its own name as the command line, unsplit.
ProgramResult runQorvitWithCommandLine(const std::string& argumentText,
                                       const std::string& workingDirectory,
                                       const ProgramOptions& options = {});

}  // namespace testing_support
