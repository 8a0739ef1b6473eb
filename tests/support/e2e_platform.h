// What the end-to-end scenarios expect differently on each build, said once per platform
// (support/posix/, support/win32/), so that one set of scenarios runs on both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

/// The line end that the program writes, spelled out here rather than taken from the
/// program: "\n", on Windows "\r\n".
std::string lineEnd();

/// The path of a file of tests/data/ as this build's programs name it.
std::string testDataPath(const std::string& name);

/// A relative path written with "/" in the platform's own form ("sub\a.bin" on Windows).
std::string nativePath(const std::string& slashed);

/// The program file's name as its unhandled-error report names it.
std::string programFileName();

/// A file name as the program shows it on the console (the OEM code page on Windows).
std::string shownOnConsole(const std::string& name);

/// The root directory that holds the scratch directories ("/", "C:\").
std::string rootDirectory();

/// The directory prefix that the program builds for a mask in that root.
std::string rootDirectoryPrefix();

/// The longest full path, terminating zero included, that the program still searches; 0
/// where no command line can carry a longer one (Windows: 32,767 characters either way).
std::size_t pathLimit();

}  // namespace testing_support
