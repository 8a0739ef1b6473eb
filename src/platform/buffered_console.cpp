#include "platform/buffered_console.h"

#include "platform/errors.h"

namespace platform {

BufferedConsole::BufferedConsole(bool outputIsTerminal, bool errorIsTerminal)
    : outputIsTerminal_(outputIsTerminal), errorIsTerminal_(errorIsTerminal) {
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
  try {
    writeOutput(pending_);
  } catch (IoError& error) {
    error.setSubjectOnce(MixedText("Standardausgabe nicht geschrieben"));
    throw;
  }
}

void BufferedConsole::errorLine(const MixedText& line) {
  flush();
  writeError(errorText(errorIsTerminal_ ? line.withControlBytesEscaped() : line) + lineEnd());
}

int BufferedConsole::readCharacter() {
  flush();
  return readInput();
}

void BufferedConsole::warningBox(const MixedText& text) {
  flush();
  showWarningBox(errorIsTerminal_ ? text.withControlBytesEscaped() : text);
}

}  // namespace platform
