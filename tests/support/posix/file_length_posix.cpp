/*
 * Changes an existing file in place, by setting its length or adding bytes at its end; neither
 * call creates a missing file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/file_length.h"

namespace testing_support {

void setFileLength(const std::string& path, int64_t length) {
  if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot set the length of " + path);
  }
}

void appendToFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The close is evaluated first, so a short write still releases the descriptor before the throw.
  if (close(fd) != 0 || !written) throw std::runtime_error("cannot append to " + path);
}

}  // namespace testing_support
