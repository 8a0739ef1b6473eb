// The part of the console that both platforms share: standard output held in memory and
// written in batches, and the order in which the user sees the streams. On a terminal each
// line is shown as it ends, since a person watches it; elsewhere (a pipe, a file) lines
// gather until kBatchSize bytes are held, since a write per line costs a pipe's reader as
// much as the search itself. Whatever was written is shown before anything else happens:
// a line on standard error, the warning box, the wait for a key. Each platform supplies
// the streams themselves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace platform {

class BufferedConsole : public Console {
 public:
  /// The most that standard output holds back when it is not a terminal.
  static constexpr std::size_t kBatchSize = std::size_t{64} << 10;

  using Console::write;
  void write(std::string_view bytes) override;
  void endLine() override;
  void endLineIfStarted() override;
  void flush() override;
  bool outputIsTerminal() override { return outputIsTerminal_; }
  void errorLine(const MixedText& line) override;
  int readCharacter() override;
  void warningBox(const MixedText& text) override;

 protected:
  /// errorIsTerminal: standard error is a terminal, where the user's bytes in its lines
  /// and in the warning box are shown with their control bytes escaped.
  explicit BufferedConsole(bool outputIsTerminal, bool errorIsTerminal = false);

  /// Writes every byte to standard output; raises IoError when that fails.
  virtual void writeOutput(std::string_view bytes) = 0;
  /// Writes the text to standard error; a failure there is ignored, since the line only
  /// adds to what standard output and the exit code tell.
  virtual void writeError(std::string_view text) = 0;
  /// One character from standard input; -1 at the end of input.
  virtual int readInput() = 0;
  /// The warning box itself; what was written before it is shown already.
  virtual void showWarningBox(const MixedText& text) = 0;
  /// A line for standard error as the user's terminal shows it: by default the program's
  /// own pieces in the terminal's encoding, the user's bytes as they are.
  virtual std::string errorText(const MixedText& line) { return line.forTerminal(encoding()); }

 private:
  bool outputIsTerminal_;
  bool errorIsTerminal_;
  std::string pending_;
  bool lineStarted_ = false;
};

}  // namespace platform
