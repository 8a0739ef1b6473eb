// A console that keeps what the program writes, for tests that run parts of it in-process.
// Its terminal encoding is the test's choice; its line end is the one the tests spell out.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "support/e2e_platform.h"

namespace testing_support {

class CaptureConsole : public platform::Console {
 public:
  CaptureConsole() = default;
  explicit CaptureConsole(platform::TerminalEncoding encoding) : terminal(encoding) {}

  void write(std::string_view bytes) override {
    out.append(bytes);
    if (!bytes.empty()) lineStarted_ = true;
  }
  void writeText(std::string_view ownText) override {
    write(platform::MixedText(ownText).forTerminal(terminal));
  }
  void endLine() override {
    out += lineEnd();
    lineStarted_ = false;
  }
  void endLineIfStarted() override {
    if (lineStarted_) endLine();
  }
  void flush() override { ++flushes; }
  bool outputIsTerminal() override { return terminalOutput; }
  int terminalColumns() override { return terminalOutput ? columns : 0; }
  void errorLine(const platform::MixedText& line) override {
    err += line.forTerminal(terminal) + lineEnd();
  }
  int readCharacter() override { return -1; }
  void warningBox(const platform::MixedText& text) override { warnings.push_back(text.flat()); }
  bool debuggerAttached() override { return false; }
  platform::TerminalEncoding encoding() override { return terminal; }
  std::vector<platform::FileIdentity> outputFiles() override { return files; }

  platform::TerminalEncoding terminal = platform::TerminalEncoding::Windows1252;
  std::string out;
  std::string err;  ///< the lines for standard error
  int flushes = 0;
  bool terminalOutput = true;  ///< what outputIsTerminal answers
  int columns = 0;             ///< what terminalColumns answers on a terminal
  std::vector<std::string> warnings;
  /// What outputFiles answers: the files that its streams stand for.
  std::vector<platform::FileIdentity> files;

 private:
  bool lineStarted_ = false;
};

}  // namespace testing_support
