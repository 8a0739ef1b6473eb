// Clones on POSIX: a file system that shares storage between files (XFS, btrfs) makes a
// copy of a whole file in one step (FICLONE) that costs nothing until one of the two is
// written; the changed bytes are then written in place (pwrite).
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/posix/files_posix.h"

namespace platform {

namespace {

// The answers of a file system that cannot clone at all, or not between these two files;
// they come before anything is done to the output.
bool refusedUntouched(int code) {
  return code == EOPNOTSUPP || code == EXDEV || code == EINVAL || code == ENOTTY ||
         code == ENOSYS || code == EBADF || code == EPERM;
}

}  // namespace

bool PosixInputFile::cloneTo(OutputFile& output, int64_t expectedSize) {
  auto* target = dynamic_cast<DescriptorOutput*>(&output);
  if (target == nullptr || target->fd() < 0 || fd_ < 0) return false;
  const int outputFd = target->fd();
  int result;
  do {
    result = ioctl(outputFd, FICLONE, fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && refusedUntouched(errno)) return false;
  if (result == 0) {
    struct stat info;
    if (fstat(outputFd, &info) == 0 && info.st_size == expectedSize) return true;
  }
  // A clone of a file that changed its size meanwhile, or one that failed part of the way
  // (a full disk): the copy that takes over starts from an empty output.
  if (ftruncate(outputFd, 0) != 0) throw IoError(errno);
  return false;
}

WriteResult writeToDescriptorAt(int fd, int64_t offset, const void* data, int32_t count) {
  WriteResult result;
  while (result.written < count) {
    const ssize_t n = ::pwrite(fd, static_cast<const char*>(data) + result.written,
                               static_cast<size_t>(count - result.written),
                               static_cast<off_t>(offset + result.written));
    if (n < 0) {
      if (errno == EINTR) continue;
      result.errorCode = errno;
      break;
    }
    if (n == 0) {  // a regular file takes at least one byte, or says why not
      result.errorCode = EIO;
      break;
    }
    result.written += static_cast<int32_t>(n);
  }
  return result;
}

}  // namespace platform
