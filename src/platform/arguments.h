// The process's arguments as the platform delivers them, and the rules that tell an
// option from a path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The program's arguments (without its own name), split as the platform's rules say;
/// no argument is ever empty.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// The words of a whole Windows command line (GetCommandLineA), the program's own name
/// first: runs of characters at or below the blank separate words, double quotes group
/// blanks into a word and are removed, a pair of double quotes at the start of a word is
/// skipped. No word is ever empty. Platform-neutral, so that both builds test it.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

/// True when a (non-empty) argument is an option rather than a path: it begins with "-"
/// (POSIX), or with "-" or "/" (Windows).
bool isOptionLeader(const std::string& argument);

}  // namespace platform
