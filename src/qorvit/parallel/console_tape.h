// The console calls of a worker's searches, kept on a tape so that whoever writes the output
// in order can make the same calls on the real console later: the same calls give the same
// bytes. A tape holds the calls of many files one after the other in blocks that never move,
// so the part of it that its one writer has handed over (a position published with release
// order) can be read while the writer goes on behind it: no vector of calls per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/console.h"

namespace qorvit {

class ConsoleTape {
 public:
  /// A place on the tape: where the next call goes, or where a stretch ends.
  struct Mark {
    const void* block = nullptr;  ///< nothing: the start of the tape
    uint32_t offset = 0;
  };

  ConsoleTape() = default;
  ConsoleTape(const ConsoleTape&) = delete;
  ConsoleTape& operator=(const ConsoleTape&) = delete;
  ~ConsoleTape();

  enum class Kind : uint8_t { kBytes, kText, kEndLine, kEndLineIfStarted, kFlush, kErrorLine };
  /// Appends one call (content for kBytes and kText).
  void add(Kind kind, std::string_view content = {});
  void addErrorLine(const platform::MixedText& line);

  /// Where the next call will go.
  Mark end() const { return {last_, last_ ? last_->used : 0}; }
  /// Drops every call behind mark (a mark of this tape's), as if they were never made.
  void cutBack(const Mark& mark);
  /// The bytes the tape holds in memory.
  std::size_t heldBytes() const { return heldBytes_; }

  /// Makes the calls between two marks on console, in their order.
  void replay(const Mark& from, const Mark& to, platform::Console& console) const;

 private:
  struct Block {
    std::unique_ptr<Block> next;
    uint32_t used = 0;
    uint32_t capacity = 0;
    std::unique_ptr<char[]> bytes;
  };
  char* room(std::size_t size);

  std::unique_ptr<Block> first_;
  Block* last_ = nullptr;
  std::size_t heldBytes_ = 0;
};

/// A console that records on a tape; nothing reaches the terminal. Reading a key or
/// showing a box is not part of a file's search: those calls are refused. Past its bound of
/// bytes for one stretch (from the last mark it was given) it raises TapeFull.
class TapeConsole final : public platform::Console {
 public:
  struct TapeFull {};

  /// encoding and terminal: what the real console says of itself.
  TapeConsole(platform::TerminalEncoding encoding, bool terminal, std::size_t bound)
      : encoding_(encoding), terminal_(terminal), bound_(bound) {}

  /// Records on tape from here on; the bound counts from its present end.
  void recordOn(ConsoleTape& tape) {
    tape_ = &tape;
    startHeld_ = tape.heldBytes();
  }

  void write(std::string_view bytes) override { add(ConsoleTape::Kind::kBytes, bytes); }
  void writeText(std::string_view ownText) override { add(ConsoleTape::Kind::kText, ownText); }
  using Console::write;
  void endLine() override { add(ConsoleTape::Kind::kEndLine); }
  void endLineIfStarted() override { add(ConsoleTape::Kind::kEndLineIfStarted); }
  void flush() override { add(ConsoleTape::Kind::kFlush); }
  bool outputIsTerminal() override { return terminal_; }
  void errorLine(const platform::MixedText& line) override;
  int readCharacter() override;
  void warningBox(const platform::MixedText& text) override;
  bool debuggerAttached() override { return false; }
  platform::TerminalEncoding encoding() override { return encoding_; }

 private:
  void add(ConsoleTape::Kind kind, std::string_view content = {});
  void checkBound() const;

  platform::TerminalEncoding encoding_;
  bool terminal_;
  std::size_t bound_;
  ConsoleTape* tape_ = nullptr;
  std::size_t startHeld_ = 0;
};

}  // namespace qorvit
