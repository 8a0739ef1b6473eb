/*
 * Records console calls as bytes in a chain of blocks and plays them back later on another
 * console. TapeConsole hands its calls to add or addErrorLine, which get their space from room;
 * replay decodes the stretch between two marks, and cutBack discards what lies behind one. Marks
 * point straight into the blocks, so a mark from behind a cut must not be used afterwards.
 */
#include "qorvit/parallel/console_tape.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qorvit {

namespace {

// A call on the tape: its kind, the length of its content, the content.
constexpr std::size_t kHeader = 1 + sizeof(uint32_t);
// Most nodes' calls fit one block of this size.
constexpr uint32_t kBlockSize = 4096;

// Copied with memcpy because a length follows a single byte and so need not be aligned for a
// uint32_t.
void putLength(char* at, std::size_t length) {
  const auto value = static_cast<uint32_t>(length);
  std::memcpy(at, &value, sizeof value);
}

uint32_t getLength(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Decodes the pieces that addErrorLine packed: a flag byte, nonzero for own text, then the length
// and the content. A piece of 3 bytes takes 8, so i moves from 0 to 8.
platform::MixedText errorLineOf(const char* at, uint32_t length) {
  platform::MixedText line;
  std::size_t i = 0;
  while (i < length) {
    const bool ownText = at[i] != 0;
    const uint32_t size = getLength(at + i + 1);
    const std::string_view content(at + i + kHeader, size);
    if (ownText) {
      line.text(content);
    } else {
      line.bytes(content);
    }
    i += kHeader + size;
  }
  return line;
}

}  // namespace

ConsoleTape::~ConsoleTape() {
  // A long chain is freed one block at a time, not by recursion.
  while (first_) first_ = std::move(first_->next);
}

char* ConsoleTape::room(std::size_t size) {
  // A call is never split over two blocks: if the last block's rest is too small, it stays unused.
  // replay relies on this when it views a call's content as one stretch.
  if (last_ == nullptr || last_->capacity - last_->used < size) {
    auto block = std::make_unique<Block>();
    block->capacity = static_cast<uint32_t>(std::max<std::size_t>(kBlockSize, size));
    block->bytes = std::make_unique<char[]>(block->capacity);
    Block* added = block.get();
    // Linked before any mark behind it is handed over: a reader follows it only then.
    if (last_ == nullptr) {
      first_ = std::move(block);
    } else {
      last_->next = std::move(block);
    }
    last_ = added;
  }
  char* at = last_->bytes.get() + last_->used;
  last_->used += static_cast<uint32_t>(size);
  heldBytes_ += size;
  return at;
}

void ConsoleTape::add(Kind kind, std::string_view content) {
  char* at = room(kHeader + content.size());
  at[0] = static_cast<char>(kind);
  putLength(at + 1, content.size());
  std::copy_n(content.data(), content.size(), at + kHeader);
}

void ConsoleTape::addErrorLine(const platform::MixedText& line) {
  // Measured in a first pass, because the line needs one unbroken room and its total length stands
  // before its pieces.
  std::size_t length = 0;
  for (const auto& piece : line.pieces()) length += kHeader + piece.content.size();
  char* at = room(kHeader + length);
  at[0] = static_cast<char>(Kind::kErrorLine);
  putLength(at + 1, length);
  at += kHeader;
  for (const auto& piece : line.pieces()) {
    at[0] = piece.ownText ? 1 : 0;
    putLength(at + 1, piece.content.size());
    std::copy_n(piece.content.data(), piece.content.size(), at + kHeader);
    at += kHeader + piece.content.size();
  }
}

void ConsoleTape::cutBack(const Mark& mark) {
  // A mark without a block means the start of the tape, so the whole chain goes. Otherwise the
  // marked block is kept and the next call that fits overwrites what stood behind the mark.
  Block* keep = static_cast<Block*>(const_cast<void*>(mark.block));
  std::unique_ptr<Block> dropped;
  if (keep == nullptr) {
    dropped = std::move(first_);
    last_ = nullptr;
  } else {
    dropped = std::move(keep->next);
    keep->used = mark.offset;
    last_ = keep;
  }
  while (dropped) dropped = std::move(dropped->next);
  // Summed again from the blocks left, as the cut may have shortened one and dropped several.
  heldBytes_ = 0;
  for (const Block* block = first_.get(); block != nullptr; block = block->next.get()) {
    heldBytes_ += block->used;
  }
}

void ConsoleTape::replay(const Mark& from, const Mark& to, platform::Console& console) const {
  if (to.block == nullptr) return;  // nothing lies before the start
  const Block* block = from.block ? static_cast<const Block*>(from.block) : first_.get();
  uint32_t offset = from.offset;
  while (block != nullptr) {
    const bool lastBlock = block == to.block;
    // In the block of the end mark, reading stops at the mark, since later calls may already stand
    // behind it.
    const uint32_t end = lastBlock ? to.offset : block->used;
    const char* bytes = block->bytes.get();
    while (offset < end) {
      const auto kind = static_cast<Kind>(bytes[offset]);
      const uint32_t length = getLength(bytes + offset + 1);
      const std::string_view content(bytes + offset + kHeader, length);
      switch (kind) {
        case Kind::kBytes:
          console.write(content);
          break;
        case Kind::kText:
          console.writeText(content);
          break;
        case Kind::kEndLine:
          console.endLine();
          break;
        case Kind::kEndLineIfStarted:
          console.endLineIfStarted();
          break;
        case Kind::kFlush:
          console.flush();
          break;
        case Kind::kErrorLine:
          console.errorLine(errorLineOf(content.data(), length));
          break;
      }
      offset += static_cast<uint32_t>(kHeader) + length;
    }
    if (lastBlock) return;
    block = block->next.get();
    offset = 0;
  }
}

void TapeConsole::add(ConsoleTape::Kind kind, std::string_view content) {
  tape_->add(kind, content);
  checkBound();
}

void TapeConsole::errorLine(const platform::MixedText& line) {
  tape_->addErrorLine(line);
  checkBound();
}

void TapeConsole::checkBound() const {
  // The call is already on the tape when this throws. Only bytes beyond startHeld_ count: with 250
  // held, a start of 140 and a bound of 100, 110 is too many.
  if (tape_->heldBytes() - startHeld_ > bound_) throw TapeFull{};
}

int TapeConsole::readCharacter() { throw std::logic_error("a file's search reads no key"); }

void TapeConsole::warningBox(const platform::MixedText&) {
  throw std::logic_error("a file's search shows no box");
}

}  // namespace qorvit
