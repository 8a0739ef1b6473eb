/*
 * Keeps ascending offsets in one vector of words, read either as packed pairs or as bits, with
 * bitmap_ saying which. add() switches to bits once the pairs fill the bitmap's size, and only
 * clear() switches back. The lookups use binary search on the list, which relies on hits being
 * added in order, and scan word by word in the bitmap.
 */
#include "tfile/hit_chain.h"

#include <algorithm>

namespace tfile {

// Rounds up to whole words: a block size of 100 gives 2 words, so the list may hold 4 offsets
// before it turns into a bitmap.
HitChain::HitChain(int64_t blockSize)
    : bitmapWords_(static_cast<std::size_t>((std::max<int64_t>(blockSize, 64) + 63) / 64)) {}

void HitChain::clear() {
  // The memory stays for the next block: most blocks have as few hits as the last.
  words_.clear();
  bitmap_ = false;
  count_ = 0;
}

void HitChain::add(uint32_t offset, std::vector<uint32_t>& scratch) {
  if (bitmap_) {
    setBit(offset);
    return;
  }
  if (count_ < 2 * bitmapWords_) {
    if (count_ % 2 == 0)
      words_.push_back(offset);
    else
      words_.back() |= uint64_t{offset} << 32;
    ++count_;
    return;
  }
  // The list fills the bitmap's bytes: from here on a bit per offset costs less.
  scratch.resize(count_);
  // The offsets are copied out first because the bitmap overwrites the same words.
  for (std::size_t i = 0; i < count_; ++i) scratch[i] = entry(i);
  words_.assign(bitmapWords_, 0);
  for (const uint32_t earlier : scratch) setBit(earlier);
  bitmap_ = true;
  setBit(offset);
}

std::size_t HitChain::firstIndexAtOrAfter(int64_t offset) const {
  std::size_t low = 0, high = count_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (entry(middle) < offset)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

int64_t HitChain::firstAtOrAfter(int64_t offset) const {
  if (offset < 0) offset = 0;
  if (!bitmap_) {
    const std::size_t low = firstIndexAtOrAfter(offset);
    return low < count_ ? int64_t{entry(low)} : -1;
  }
  std::size_t w = static_cast<std::size_t>(offset / 64);
  if (w >= words_.size()) return -1;
  // Clears the bits below offset in its word: for offset 70, bits 0 to 5 of word 1.
  uint64_t bits = words_[w] & (~uint64_t{0} << (offset % 64));
  while (bits == 0) {
    if (++w == words_.size()) return -1;
    bits = words_[w];
  }
  return static_cast<int64_t>(w * 64) + __builtin_ctzll(bits);
}

int64_t HitChain::lastBefore(int64_t offset, int64_t lowest) const {
  if (lowest < 0) lowest = 0;
  if (offset <= lowest) return -1;
  if (!bitmap_) {
    const std::size_t low = firstIndexAtOrAfter(offset);
    if (low == 0) return -1;
    const int64_t before = entry(low - 1);
    return before >= lowest ? before : -1;
  }
  // Offsets lowest .. offset - 1, from the top down.
  int64_t last = std::min<int64_t>(offset - 1, static_cast<int64_t>(words_.size() * 64) - 1);
  while (last >= lowest) {
    const std::size_t w = static_cast<std::size_t>(last / 64);
    const int top = static_cast<int>(last % 64);
    // Bit 63 needs its own case, since a shift by 64 is undefined.
    uint64_t bits = words_[w] & (top == 63 ? ~uint64_t{0} : (uint64_t{1} << (top + 1)) - 1);
    if (bits != 0) {
      const int64_t found = static_cast<int64_t>(w * 64) + 63 - __builtin_clzll(bits);
      return found >= lowest ? found : -1;
    }
    // Goes on at the top bit of the word below; from word 0 this gives -1, which ends the loop.
    last = static_cast<int64_t>(w * 64) - 1;
  }
  return -1;
}

}  // namespace tfile
