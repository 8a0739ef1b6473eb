// The platform-neutral range copy between an input and an output file: bounded memory,
// whatever the length of the range.
#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/platform.h"

namespace platform {

int64_t InputFile::copyTo(int64_t offset, int64_t count, OutputFile& output) {
  if (count <= 0) return 0;
  seek(offset);
  const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, kCopyChunk));
  std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(chunk)]);
  int64_t copied = 0;
  while (copied < count) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(count - copied, chunk));
    const int32_t got = read(buffer.get(), want);
    if (got > 0) {
      const WriteResult result = output.write(buffer.get(), got);
      // A write that stops short without a code of its own is a full disk.
      if (result.errorCode != 0) throw IoError(result.errorCode);
      if (result.written < got) throw IoError(ENOSPC);
      copied += got;
    }
    if (got < want) break;
  }
  return copied;
}

}  // namespace platform
