// Arguments and option leaders on POSIX: the shell has split and expanded the command line.
#include "platform/arguments.h"

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

bool isOptionLeader(const std::string& argument) {
  // Only "-": an argument that begins with "/" is always a path, so that a root path such
  // as "/patch.bin" can never be taken for "-P".
  return !argument.empty() && argument[0] == '-';
}

}  // namespace platform
