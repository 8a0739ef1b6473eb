// What a terminal shows of the bytes written to it: a backspace moves back one column,
// every other byte overwrites the one under the cursor, a line feed starts a new line;
// blanks at the end of a line show as nothing (a CR before the line feed is kept).
#pragma once

#include <string>

namespace testing_support {

inline std::string screenOf(const std::string& bytes) {
  std::string screen;
  std::string line;
  std::size_t cursor = 0;
  for (char c : bytes) {
    if (c == '\n') {
      const bool carriageReturn = !line.empty() && line.back() == '\r';
      if (carriageReturn) line.pop_back();
      screen += line.substr(0, line.find_last_not_of(' ') + 1) + (carriageReturn ? "\r\n" : "\n");
      line.clear();
      cursor = 0;
    } else if (c == '\b') {
      if (cursor > 0) --cursor;
    } else {
      if (cursor < line.size()) {
        line[cursor] = c;
      } else {
        line += c;
      }
      ++cursor;
    }
  }
  return screen + line;
}

}  // namespace testing_support
