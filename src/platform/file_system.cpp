// The platform-neutral defaults of the file layer: the range copy between an input and an
// output file in bounded memory, whatever the length of the range, and the look-up and open
// that every file opened by name begins with.
#include <algorithm>
#include <cerrno>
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
