// A console with the real batching of standard output whose streams are one record of
// events in order: each write of standard output, each line on standard error, each wait
// for a key, each warning box, and marks that the test adds itself (such as a read of a
// file). A test sees what reached the output before what, and can fail a write.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/buffered_console.h"
#include "platform/errors.h"

namespace testing_support {

class RecordingConsole : public platform::BufferedConsole {
 public:
  enum class Event { kOutput, kError, kKeyWait, kWarningBox, kMark };
  struct Record {
    Event event;
    std::string text;
  };

  explicit RecordingConsole(bool outputIsTerminal) : BufferedConsole(outputIsTerminal) {}

  void writeText(std::string_view ownText) override { write(ownText); }
  bool debuggerAttached() override { return false; }
  platform::TerminalEncoding encoding() override { return platform::TerminalEncoding::Windows1252; }

  /// An event of the test's own, in order with the console's.
  void mark(const std::string& what) { records.push_back({Event::kMark, what}); }

  /// Every byte that reached standard output.
  std::string output() const {
    std::string all;
    for (const Record& record : records) {
      if (record.event == Event::kOutput) all += record.text;
    }
    return all;
  }
  /// The writes of standard output, each as it was made.
  std::vector<std::string> outputWrites() const {
    std::vector<std::string> writes;
    for (const Record& record : records) {
      if (record.event == Event::kOutput) writes.push_back(record.text);
    }
    return writes;
  }

  std::vector<Record> records;
  /// When set, called before each write of standard output with its number (from 1); a
  /// non-zero result fails that write with the code, and nothing of it is recorded.
  std::function<int(int write)> outputFault;

 private:
  void writeOutput(std::string_view bytes) override {
    ++writes_;
    if (outputFault) {
      if (const int code = outputFault(writes_)) throw platform::IoError(code);
    }
    records.push_back({Event::kOutput, std::string(bytes)});
  }
  void writeError(std::string_view text) override {
    records.push_back({Event::kError, std::string(text)});
  }
  int readInput() override {
    records.push_back({Event::kKeyWait, ""});
    return -1;
  }
  void showWarningBox(const platform::MixedText& text) override {
    records.push_back({Event::kWarningBox, text.flat()});
  }

  int writes_ = 0;
};

}  // namespace testing_support
