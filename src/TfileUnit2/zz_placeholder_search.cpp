// TEMPORARY: replaced by the real search and copy when the reader branch is merged.
#include <vector>

#include "TfileUnit2/tfile.h"
#include "utility/ascii_case.h"

bool Tfile::search(int32_t start, int32_t count, const std::string& pattern, int32_t& hitOffset,
                   uint8_t jokerByte, bool ignoreCase) {
  // Folds the pattern once; file bytes are folded as they are read, so both sides compare in upper
  // case.
  std::string p = ignoreCase ? utility::upperAscii(pattern) : pattern;
  if (!isOpen_ && !open(fileName_)) {
    hitOffset = -1;
    return false;
  }
  if (fileSize_ < start) {
    hitOffset = -1;
    return false;
  }
  int64_t end = int64_t{start} + count;
  if (end > fileSize_) end = fileSize_;
  for (int64_t f = start; f < end; ++f) {
    // A hit must begin inside the range but may run past it, as long as it ends inside the file.
    if (f + static_cast<int64_t>(p.size()) > fileSize_) break;
    bool match = true;
    for (std::size_t k = 0; k < p.size() && match; ++k) {
      uint8_t b = 0;
      (void)readAt(static_cast<int32_t>(f + static_cast<int64_t>(k)), 1, &b);
      if (ignoreCase) b = utility::upperAscii(b);
      const uint8_t want = static_cast<uint8_t>(p[k]);
      // The joker works from the second pattern byte on: with '?' "A?C" matches "AXC", but "?BC"
      // needs a real '?'. A jokerByte of 0 turns it off.
      match = b == want || (k > 0 && jokerByte != 0 && want == jokerByte);
    }
    if (match) {
      hitOffset = static_cast<int32_t>(f);
      return true;
    }
  }
  hitOffset = static_cast<int32_t>((end > start ? end : start) + 1);
  return false;
}

bool Tfile::copyRange(int32_t start, int32_t count, platform::OutputFile& output) {
  if (count == 0) return true;
  if (count < 0 || int64_t{start} + count > fileSize_) return false;
  std::vector<uint8_t> buffer(static_cast<std::size_t>(count));
  // A separate handle leaves the window and position_ as they were.
  auto in = fileSystem_.openForReading(fileName_);
  in->seek(start);
  // A short read returns before anything is written.
  if (in->read(buffer.data(), count) != count) return false;
  auto result = output.write(buffer.data(), count);
  if (result.errorCode != 0) throw platform::IoError(result.errorCode);
  return true;
}
