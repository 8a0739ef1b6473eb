#include "tfile/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tfile {

namespace {

constexpr std::size_t kAlignment = static_cast<std::size_t>(ReadAhead::kFillAlignment);

// A block large enough for the largest view from any offset of a page, in whole pages.
int32_t blockSizeFor(int32_t largestView) {
  const int64_t pages = (int64_t{std::max(largestView, 0)} + 2 * ReadAhead::kFillAlignment - 1) /
                        ReadAhead::kFillAlignment;
  return static_cast<int32_t>(
      std::max<int64_t>(ReadAhead::kBlockSize, pages * ReadAhead::kFillAlignment));
}

}  // namespace

void ReadAhead::AlignedDelete::operator()(uint8_t* p) const {
  operator delete[](p, std::align_val_t(kAlignment));
}

ReadAhead::ReadAhead(int32_t largestView) : blockSize_(blockSizeFor(largestView)) {}

void ReadAhead::forget() {
  for (Block& block : blocks_) block.length = 0;
}

void ReadAhead::release() {
  forget();
  storage_.reset();
  for (Block& block : blocks_) block.data = nullptr;
}

const uint8_t* ReadAhead::serve(int index, int64_t offset, int32_t count, int32_t& got) {
  const Block& block = blocks_[index];
  got = static_cast<int32_t>(std::min<int64_t>(block.start + block.length - offset, count));
  lastServed_ = index;
  return block.data + (offset - block.start);
}

const uint8_t* ReadAhead::view(platform::InputFile& file, int64_t offset, int32_t count,
                               int32_t& got) {
  got = 0;
  if (count <= 0 || offset < 0) return nullptr;
  for (const int index : {lastServed_, 1 - lastServed_}) {
    const Block& block = blocks_[index];
    const int64_t end = block.start + block.length;
    // A block that came back short met the end of the file: what it holds is all there is.
    if (offset >= block.start && offset < end &&
        (offset + count <= end || block.length < blockSize_)) {
      return serve(index, offset, count, got);
    }
  }
  if (!storage_) {
    // Each block begins on a page of its own and has its slack behind it.
    const std::size_t stride = static_cast<std::size_t>(blockSize_) + kAlignment;
    storage_.reset(new (std::align_val_t(kAlignment)) uint8_t[2 * stride]);
    blocks_[0].data = storage_.get();
    blocks_[1].data = storage_.get() + stride;
  }
  const int index = 1 - lastServed_;
  Block& block = blocks_[index];
  block.length = 0;
  block.start = offset - offset % kFillAlignment;
  block.length = file.readBlockAt(block.start, block.data, blockSize_);
  // The slack holds no stale bytes of an earlier fill.
  std::memset(block.data + block.length, 0, kSlack);
  if (offset >= block.start + block.length) return nullptr;
  return serve(index, offset, count, got);
}

}  // namespace tfile
