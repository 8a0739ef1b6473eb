// The Windows rules for splitting a command line into words. Not the C run time's rules:
// a backslash escapes nothing and a quote cannot be part of a word.
#include "platform/arguments.h"

namespace platform {

namespace {

bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t end = commandLine.find('\0') == std::string_view::npos ? commandLine.size()
                                                                           : commandLine.find('\0');
  for (;;) {
    // Blanks and "" pairs before a word are passed over, so a word never starts empty.
    for (;;) {
      while (i < end && isBlank(commandLine[i])) ++i;
      if (i + 1 < end && commandLine[i] == '"' && commandLine[i + 1] == '"') {
        i += 2;
      } else {
        break;
      }
    }
    if (i >= end) break;
    std::string word;
    while (i < end && !isBlank(commandLine[i])) {
      if (commandLine[i] == '"') {
        ++i;
        while (i < end && commandLine[i] != '"') word.push_back(commandLine[i++]);
        if (i < end) ++i;  // the closing quote
      } else {
        word.push_back(commandLine[i++]);
      }
    }
    // A lone quote at the very end leaves an empty word; it is no argument.
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

}  // namespace platform
