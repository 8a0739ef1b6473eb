#include "qorvit/output/cloned_copy.h"

#include <algorithm>
#include <cerrno>

namespace qorvit {

platform::WriteResult ClonedCopy::writeHit(int64_t offset, const std::string& replacement) {
  const auto size = static_cast<int64_t>(replacement.size());
  if (size == 0) return {};
  const int64_t hitEnd = offset + size;
  const int64_t end =
      std::min<int64_t>((hitEnd + kPageSize - 1) / kPageSize * kPageSize, file_.fileSize());
  // Bytes written before already hold the earlier hits and stand in the copy's own pages:
  // only what follows them is taken from the file.
  const int64_t start =
      offset < writtenEnd_ ? offset : std::max(offset / kPageSize * kPageSize, writtenEnd_);
  pages_.resize(static_cast<std::size_t>(end - start));
  if (!file_.readAt(start, static_cast<int64_t>(pages_.size()), pages_.data())) {
    return {0, EIO};
  }
  pages_.replace(static_cast<std::size_t>(offset - start), replacement.size(), replacement);
  const platform::WriteResult written =
      output_.writeAt(start, pages_.data(), static_cast<int32_t>(pages_.size()));
  if (written.errorCode != 0 || written.written < static_cast<int32_t>(pages_.size())) {
    // What of the replacement itself reached the copy.
    const int64_t reached = std::clamp<int64_t>(start + written.written - offset, 0, size);
    return {static_cast<int32_t>(reached), written.errorCode != 0 ? written.errorCode : EIO};
  }
  writtenEnd_ = end;
  return {static_cast<int32_t>(size), 0};
}

}  // namespace qorvit
