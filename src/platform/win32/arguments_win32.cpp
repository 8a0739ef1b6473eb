// Arguments and option leaders on Windows: the program splits its own command line.
#include <windows.h>

#include "platform/arguments.h"

namespace platform {

std::vector<std::string> commandLineArguments(int, char**) {
  // The C run time's argv follows other rules (backslash escapes, empty "" arguments);
  // the program's own rules apply to the raw line.
  std::vector<std::string> words = splitCommandLine(GetCommandLineA());
  if (!words.empty()) words.erase(words.begin());  // the program's own name
  return words;
}

bool isOptionLeader(const std::string& argument) {
  return !argument.empty() && (argument[0] == '-' || argument[0] == '/');
}

}  // namespace platform
