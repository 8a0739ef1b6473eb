#include <filesystem>

#include "platform/code_pages.h"
#include "support/e2e_platform.h"
#include "support/win32/command_line.h"

namespace testing_support {

std::string lineEnd() { return "\r\n"; }

// On the build machine's drive as Wine shows it, whatever the current directory's drive.
std::string testDataPath(const std::string& name) {
  return windowsPath(QORVIT_TEST_DATA "/" + name);
}

std::string nativePath(const std::string& slashed) {
  std::string native = slashed;
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

std::string programFileName() { return "qorvit.exe"; }

// CharToOemA itself: its values for "ä" and friends are checked on their own.
std::string shownOnConsole(const std::string& name) { return platform::fileNameForConsole(name); }

std::string rootDirectory() { return std::filesystem::temp_directory_path().root_path().string(); }

// A drive's root keeps its backslash, and the prefix adds one: "C:\\".
std::string rootDirectoryPrefix() { return rootDirectory() + "\\"; }

// Full names of up to 32,767 characters are searched (their long form): no command line
// holds a longer one.
std::size_t pathLimit() { return 0; }

}  // namespace testing_support
