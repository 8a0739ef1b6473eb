// The hits that one worker found in one block of a parallel search: the greedy chain from
// the block's first starting offset (each hit the first match behind the end of the one
// before), as offsets relative to that start. Its memory is fixed by the block size, however
// dense the hits: a sorted list while it is short, a bitmap of the block's starting offsets
// once the list would outgrow the bitmap's bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace tfile {

class HitChain {
 public:
  /// For a block of blockSize starting offsets (at least 64). The memory grows with the
  /// hits, up to blockSize / 8 bytes.
  explicit HitChain(int64_t blockSize);

  /// Empties the chain for the next block.
  void clear();
  /// Adds a hit behind every hit added since clear(). scratch holds the list while it is
  /// turned into a bitmap (it belongs to the calling worker, and grows once).
  void add(uint32_t offset, std::vector<uint32_t>& scratch);

  /// The first hit at or behind offset, -1 when there is none.
  int64_t firstAtOrAfter(int64_t offset) const;
  /// The last hit before offset and not before lowest, -1 when there is none.
  int64_t lastBefore(int64_t offset, int64_t lowest) const;

  bool empty() const { return count_ == 0 && !bitmap_; }
  bool isBitmap() const { return bitmap_; }

 private:
  bool bitmap_ = false;
  std::size_t bitmapWords_ = 0;  ///< the bitmap's size, which caps the list's
  std::size_t count_ = 0;        ///< entries of the list
  /// The list (two 32-bit offsets to a word, in order) or the bitmap (bit i: offset i).
  std::vector<uint64_t> words_;

  /// The index of the first listed offset at or after offset (count_ when none).
  std::size_t firstIndexAtOrAfter(int64_t offset) const;
  uint32_t entry(std::size_t i) const {
    return static_cast<uint32_t>(words_[i / 2] >> (32 * (i % 2)));
  }
  void setBit(uint32_t offset) { words_[offset / 64] |= uint64_t{1} << (offset % 64); }
};

}  // namespace tfile
