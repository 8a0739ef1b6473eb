#include "tfile/tfile.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace tfile {

Tfile::Tfile(int32_t windowSize, platform::FileSystem& fileSystem)
    : fileSystem_(fileSystem),
      readAhead_(std::max(windowSize, 0)),
      windowSize_(std::max(windowSize, 0)) {}

Tfile::~Tfile() {
  if (isOpen_ && osFile_) {
    try {
      osFile_->close();
    } catch (const platform::IoError&) {
      // Nothing can report it from a destructor; destroy() is the reporting path.
    }
  }
}

void Tfile::destroy() {
  if (isOpen_ && osFile_) osFile_->close();
  osFile_.reset();
  isOpen_ = false;
  windowSize_ = 0;
  windowLength_ = 0;
  windowData_ = nullptr;
  readAhead_.release();
}

void Tfile::failOpen() {
  osFile_.reset();
  osFileUntouched_ = false;
  fileName_.clear();
  isOpen_ = false;
  fileSize_ = 0;
  position_ = 0;
  windowStart_ = 0;
  windowLength_ = 0;
}

bool Tfile::open(const std::string& name) {
  windowLength_ = 0;
  readAhead_.forget();
  fileName_ = name;
  isOpen_ = false;
  reopensByName_ = true;

  auto opened = fileSystem_.lookupAndOpen(name);
  if (!opened.entry) {
    failOpen();
    return false;
  }
  attributes_ = opened.entry->attributes;
  // The whole word is compared: a directory with further bits is refused by the open.
  if (attributes_ == platform::kVolumeLabel || attributes_ == platform::kDirectory ||
      !opened.file) {
    failOpen();
    return false;
  }
  return takeOpenedFile(std::move(opened.file), opened.entry->size);
}

bool Tfile::open(const std::string& name, platform::OpenedFile opened) {
  windowLength_ = 0;
  readAhead_.forget();
  fileName_ = name;
  isOpen_ = false;
  reopensByName_ = false;
  attributes_ = 0;
  return takeOpenedFile(std::move(opened.file), opened.state.size);
}

bool Tfile::takeOpenedFile(std::unique_ptr<platform::InputFile> file, int64_t sizeAtOpen) {
  osFile_ = std::move(file);
  if (!osFile_ || sizeAtOpen < 0) {
    failOpen();
    return false;
  }
  fileSize_ = sizeAtOpen;
  osFileUntouched_ = true;
  closeRefused_ = false;
  readFailed_ = false;
  isOpen_ = true;
  scanGuard_ = ScanGuard{};
  position_ = 0;
  windowStart_ = 0;
  windowLength_ = 0;
  return true;
}

bool Tfile::close() {
  // The window outlives the file: it still serves its bytes after the close.
  if (isOpen_) {
    try {
      if (osFile_) osFile_->close();
    } catch (const platform::IoError&) {
      closeRefused_ = true;
      return false;
    }
    osFile_.reset();
  }
  isOpen_ = false;
  return true;
}

bool Tfile::seek(int64_t offset) {
  readFailed_ = false;
  if (holds(offset)) {
    position_ = offset;
    return true;
  }
  if (!isOpen_) return false;
  if (offset == 0 && reopensByName_ && !(osFile_ && osFileUntouched_)) {
    // Seeking to the start opens the file again by its name. A file that has not been
    // read since it was opened is already in exactly that state, which saves the run an
    // open per searched file.
    try {
      if (osFile_) osFile_->close();
      osFile_.reset();
      readAhead_.forget();
      osFile_ = fileSystem_.openForReading(fileName_);
    } catch (const platform::IoError&) {
      return false;
    }
    osFileUntouched_ = true;
    closeRefused_ = false;
  } else if (!osFile_ || closeRefused_ || offset < 0) {
    // Every read names its offset, so positioning is only checked: the file refuses a
    // negative offset, and nothing at all once it has been closed.
    return false;
  }
  position_ = offset;
  return true;
}

bool Tfile::refill(int64_t p) {
  const bool sought = seek(p);
  readFailed_ = !sought;
  if (!sought) return false;
  osFileUntouched_ = false;
  if (refillRecord_ != nullptr) refillRecord_->push_back(p);
  // A refill that finds no byte leaves the window as it was: the read-ahead keeps the
  // bytes of its last view in place.
  int32_t got = 0;
  const uint8_t* view = readAhead_.view(*osFile_, p, windowSize_, got);
  lastReadCount_ = got;
  readFailed_ = lastReadCount_ == 0;
  if (lastReadCount_ == 0) return false;
  windowData_ = view;
  windowStart_ = p;
  windowLength_ = lastReadCount_;
  return true;
}

int64_t Tfile::deliver(int64_t offset, int64_t count, uint8_t* out) {
  int64_t done = 0;
  while (done < count) {
    const int64_t p = offset + done;
    if (!holds(p) && !refill(p)) break;
    const int64_t held = windowStart_ + windowLength_ - p;
    const int64_t n = std::min(held, count - done);
    std::memcpy(out + done, windowData_ + (p - windowStart_), static_cast<std::size_t>(n));
    done += n;
  }
  return done;
}

bool Tfile::readAt(int64_t offset, int64_t count, void* destination) {
  if (count <= 0) {
    position_ = offset;
    return true;
  }
  if (deliver(offset, count, static_cast<uint8_t*>(destination)) < count) return false;
  position_ = offset + count;
  return true;
}

uint8_t Tfile::readByte() {
  uint8_t b = 0;
  (void)readAt(position_, 1, &b);
  return b;
}

uint16_t Tfile::readWord() {
  uint8_t w[2] = {0, 0};
  (void)readAt(position_, 2, w);
  return static_cast<uint16_t>(w[0] | (w[1] << 8));
}

}  // namespace tfile
