// The range copy of Tfile. It reads the file directly, not through the window, and holds
// no buffer as large as the range: the range is checked against the file's size at its
// open, so that a range past the end writes nothing, and then copied by the platform in
// bounded memory. The size is not asked for again per copy (a status call per hit costs
// more than the copy of a short stretch): a file that shrank since its open ends the copy
// early, which the result reports. Where the file system shares storage between files, the
// whole file can be cloned instead, and only the changed bytes written.
#include <cerrno>
#include <cstdint>

#include "platform/errors.h"
#include "tfile/tfile.h"

namespace tfile {

bool Tfile::copyRange(int64_t start, int64_t count, platform::OutputFile& output) {
  if (!isOpen_ && reopensByName_) (void)open(fileName_);
  // The platform layer leaves no I/O error pending (every failure is raised or returned
  // at once), so there is none to ask for here.
  if (count == 0) return true;
  if (count < 0) return false;
  if (!osFile_) throw platform::IoError(EBADF);
  if (start < 0) {
    // Refused as the file refuses such an offset, before its size is looked at.
    uint8_t unused = 0;
    (void)osFile_->readBlockAt(start, &unused, 1);
  }
  // The file refused a negative start above: the difference cannot overflow, as the sum
  // of two large values could.
  if (count > fileSize_ - start) return false;
  osFileUntouched_ = false;
  return osFile_->copyTo(start, count, output) == count;
}

bool Tfile::cloneInto(platform::OutputFile& output) {
  return osFile_ && osFile_->cloneTo(output, fileSize_);
}

bool Tfile::hasShrunk() {
  if (!osFile_) throw platform::IoError(EBADF);
  return osFile_->size() < fileSize_;
}

}  // namespace tfile
