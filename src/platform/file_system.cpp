// The platform-neutral defaults of the file layer: the range copy between an input and an
// output file in bounded memory, whatever the length of the range, which keeps a sparse
// file's holes, and the look-up and open that every file opened by name begins with.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <new>

#include "platform/file_system.h"

namespace platform {

namespace {

constexpr int64_t kPage = 4096;

struct PageAlignedDelete {
  void operator()(char* p) const { operator delete[](p, std::align_val_t(kPage)); }
};

}  // namespace

int64_t InputFile::copyTo(int64_t offset, int64_t count, OutputFile& output) {
  if (count <= 0) return 0;
  if (offset < 0 || count < kHoleWorthKeeping) return copyBytesTo(offset, count, output);
  const int64_t end = count > INT64_MAX - offset ? INT64_MAX : offset + count;
  int64_t at = offset;
  while (at < end) {
    const int64_t data = std::min(dataFrom(at), end);
    if (data - at >= kHoleWorthKeeping) {
      if (const int code = output.leaveHole(data - at)) throw IoError(code);
      at = data;
      continue;
    }
    // The data up to the next hole worth keeping; shorter holes are copied as zero bytes.
    int64_t stretchEnd = std::min(holeFrom(data), end);
    while (stretchEnd < end) {
      const int64_t next = std::min(dataFrom(stretchEnd), end);
      if (next == stretchEnd || next == end || next - stretchEnd >= kHoleWorthKeeping) break;
      stretchEnd = std::min(holeFrom(next), end);
    }
    if (stretchEnd <= at) break;  // the file ends here
    const int64_t copied = copyBytesTo(at, stretchEnd - at, output);
    at += copied;
    if (at < stretchEnd) break;  // the file ended first
  }
  return at - offset;
}

int OutputFile::leaveHole(int64_t count) {
  static const char zeros[1 << 16] = {};
  while (count > 0) {
    const auto piece = static_cast<int32_t>(std::min<int64_t>(count, sizeof zeros));
    const WriteResult result = write(zeros, piece);
    if (result.errorCode != 0) return result.errorCode;
    if (result.written < piece) return ENOSPC;
    count -= piece;
  }
  return 0;
}

int64_t InputFile::copyBytesTo(int64_t offset, int64_t count, OutputFile& output) {
  if (count <= 0) return 0;
  const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, kCopyChunk));
  // The buffer keeps the bytes at the same place within a page as in the file: kernels
  // copy several times slower into a destination that is a few bytes off.
  const std::size_t lead = offset > 0 ? static_cast<std::size_t>(offset % kPage) : 0;
  std::unique_ptr<char[], PageAlignedDelete> storage(
      new (std::align_val_t(kPage)) char[lead + static_cast<std::size_t>(chunk)]);
  char* const buffer = storage.get() + lead;
  int64_t copied = 0;
  while (copied < count) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(count - copied, chunk));
    const int32_t got = readBlockAt(offset + copied, buffer, want);
    if (got > 0) {
      const WriteResult result = output.write(buffer, got);
      // A write that stops short without a code of its own is a full disk.
      if (result.errorCode != 0) throw IoError(result.errorCode);
      if (result.written < got) throw IoError(ENOSPC);
      copied += got;
    }
    if (got < want) break;
  }
  return copied;
}

FileSystem::EntryAndFile FileSystem::lookupAndOpen(const std::string& name) {
  EntryAndFile result;
  result.entry = lookupEntry(name);
  if (!result.entry) return result;
  try {
    result.file = openForReading(name);
    result.entry->size = result.file->size();
  } catch (const IoError&) {
    result.file.reset();
  }
  return result;
}

}  // namespace platform
