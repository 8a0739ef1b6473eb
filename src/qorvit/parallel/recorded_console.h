// A console that keeps what a worker's search of one file writes, so that the committer can
// write it, in the order of the walk, to the real console: the same calls give the same bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace qorvit {

/// One call that the search made on its console.
struct ConsoleCall {
  enum class Kind { kBytes, kText, kEndLine, kEndLineIfStarted, kFlush, kErrorLine };
  Kind kind = Kind::kBytes;
  std::string content;       ///< kBytes, kText
  platform::MixedText line;  ///< kErrorLine
};

/// Records every call; nothing reaches the terminal. Reading a key or showing a box is
/// not part of a file's search: those calls are refused.
class RecordedConsole final : public platform::Console {
 public:
  /// encoding and terminal: what the real console says of itself.
  RecordedConsole(platform::TerminalEncoding encoding, bool terminal)
      : encoding_(encoding), terminal_(terminal) {}

  void write(std::string_view bytes) override;
  void writeText(std::string_view ownText) override;
  using Console::write;
  void endLine() override { add(ConsoleCall::Kind::kEndLine); }
  void endLineIfStarted() override { add(ConsoleCall::Kind::kEndLineIfStarted); }
  void flush() override { add(ConsoleCall::Kind::kFlush); }
  bool outputIsTerminal() override { return terminal_; }
  void errorLine(const platform::MixedText& line) override;
  int readCharacter() override;
  void warningBox(const platform::MixedText& text) override;
  bool debuggerAttached() override { return false; }
  platform::TerminalEncoding encoding() override { return encoding_; }

  /// Called after every recorded call with its kind; it may take the calls.
  void watch(std::function<void(ConsoleCall::Kind)> watcher) { watcher_ = std::move(watcher); }

  /// The calls recorded since the last take, handed over; the record starts empty again.
  std::vector<ConsoleCall> take();
  /// The bytes that the recorded calls hold (about what they cost in memory).
  std::size_t heldBytes() const { return heldBytes_; }
  /// True when the last recorded call asked for what was written to be shown.
  bool endsWithFlush() const {
    return !calls_.empty() && calls_.back().kind == ConsoleCall::Kind::kFlush;
  }

 private:
  void add(ConsoleCall::Kind kind, std::string_view content = {});

  platform::TerminalEncoding encoding_;
  bool terminal_;
  std::vector<ConsoleCall> calls_;
  std::size_t heldBytes_ = 0;
  std::function<void(ConsoleCall::Kind)> watcher_;
};

/// Makes the calls on a real console, in their order.
void replay(const std::vector<ConsoleCall>& calls, platform::Console& console);

}  // namespace qorvit
