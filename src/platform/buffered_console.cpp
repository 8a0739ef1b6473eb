#include "platform/buffered_console.h"

namespace platform {

BufferedConsole::BufferedConsole(bool outputIsTerminal) : outputIsTerminal_(outputIsTerminal) {
  if (!outputIsTerminal_) pending_.reserve(kBatchSize + 4096);
}

void BufferedConsole::write(std::string_view bytes) {
  pending_.append(bytes);
  if (!bytes.empty()) lineStarted_ = true;
}

void BufferedConsole::endLine() {
  pending_.append(lineEnd());
  lineStarted_ = false;
  if (outputIsTerminal_ || pending_.size() >= kBatchSize) flush();
}

void BufferedConsole::endLineIfStarted() {
  if (lineStarted_) endLine();
}

void BufferedConsole::flush() {
  if (pending_.empty()) return;
  // Held bytes are written once: after a failed write they are dropped, so that whatever
  // follows (the report of that very error) is not preceded by a second copy of them.
  struct Dropped {
    std::string& bytes;
    ~Dropped() { bytes.clear(); }
  } dropped{pending_};
  writeOutput(pending_);
}

void BufferedConsole::errorLine(const MixedText& line) {
  flush();
  writeError(errorText(line) + lineEnd());
}

int BufferedConsole::readCharacter() {
  flush();
  return readInput();
}

void BufferedConsole::warningBox(const MixedText& text) {
  flush();
  showWarningBox(text);
}

}  // namespace platform
