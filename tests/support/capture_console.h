// A console that keeps what the program writes, for tests that run parts of it in-process.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

class CaptureConsole : public platform::Console {
 public:
  void write(std::string_view text) override { out.append(text); }
  void endLine() override { out += platform::lineEnd(); }
  void flush() override { ++flushes; }
  int readCharacter() override { return -1; }
  void warningBox(const std::string& text) override { warnings.push_back(text); }
  bool debuggerAttached() override { return false; }

  std::string out;
  int flushes = 0;
  std::vector<std::string> warnings;
};

}  // namespace testing_support
