/*
 * Turns console calls into a list of ConsoleCall values and plays such a list back. Text, line
 * ends and flushes go through add, error lines are stored directly, and both paths keep heldBytes_
 * in step before they tell the watcher. take hands the list over, and replay makes its calls on
 * another console.
 */
#include "qorvit/parallel/recorded_console.h"

#include <stdexcept>

namespace qorvit {

namespace {
// What one recorded call costs besides its bytes.
constexpr std::size_t kCallOverhead = sizeof(ConsoleCall);
}  // namespace

void RecordedConsole::add(ConsoleCall::Kind kind, std::string_view content) {
  // Consecutive pieces of one kind are one call: a line of many pieces stays small.
  if (!calls_.empty() && calls_.back().kind == kind &&
      (kind == ConsoleCall::Kind::kBytes || kind == ConsoleCall::Kind::kText)) {
    // Pieces "ab" and "cd" of kind kBytes become one call "abcd", which counts kCallOverhead once
    // plus 4 bytes.
    calls_.back().content.append(content);
  } else {
    ConsoleCall call;
    call.kind = kind;
    call.content.assign(content);
    calls_.push_back(std::move(call));
    heldBytes_ += kCallOverhead;
  }
  heldBytes_ += content.size();
  // Comes last because the watcher may call take(), which empties calls_ and zeroes heldBytes_;
  // bytes added afterwards would belong to no call.
  if (watcher_) watcher_(kind);
}

void RecordedConsole::write(std::string_view bytes) { add(ConsoleCall::Kind::kBytes, bytes); }

void RecordedConsole::writeText(std::string_view ownText) {
  add(ConsoleCall::Kind::kText, ownText);
}

void RecordedConsole::errorLine(const platform::MixedText& line) {
  ConsoleCall call;
  call.kind = ConsoleCall::Kind::kErrorLine;
  call.line = line;
  heldBytes_ += kCallOverhead + line.flat().size();
  calls_.push_back(std::move(call));
  if (watcher_) watcher_(ConsoleCall::Kind::kErrorLine);
}

int RecordedConsole::readCharacter() { throw std::logic_error("a file's search reads no key"); }

void RecordedConsole::warningBox(const platform::MixedText&) {
  throw std::logic_error("a file's search shows no box");
}

std::vector<ConsoleCall> RecordedConsole::take() {
  std::vector<ConsoleCall> taken;
  // The swap leaves calls_ empty, so the next piece starts a new call even when its kind matches
  // the last one taken.
  taken.swap(calls_);
  heldBytes_ = 0;
  return taken;
}

void replay(const std::vector<ConsoleCall>& calls, platform::Console& console) {
  for (const ConsoleCall& call : calls) {
    switch (call.kind) {
      case ConsoleCall::Kind::kBytes:
        console.write(std::string_view(call.content));
        break;
      case ConsoleCall::Kind::kText:
        console.writeText(call.content);
        break;
      case ConsoleCall::Kind::kEndLine:
        console.endLine();
        break;
      case ConsoleCall::Kind::kEndLineIfStarted:
        console.endLineIfStarted();
        break;
      case ConsoleCall::Kind::kFlush:
        console.flush();
        break;
      case ConsoleCall::Kind::kErrorLine:
        console.errorLine(call.line);
        break;
    }
  }
}

}  // namespace qorvit
