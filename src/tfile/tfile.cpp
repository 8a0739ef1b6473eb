#include "tfile/tfile.h"
#include "platform/errors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace tfile {

void Tfile::AlignedDelete::operator()(uint8_t* p) const {
  operator delete[](p, std::align_val_t(kWindowAlignment));
}

Tfile::Tfile(int32_t windowSize, platform::FileSystem& fileSystem)
    : fileSystem_(fileSystem), windowSize_(windowSize > 0 ? windowSize : 0) {
  // Aligned, so that the vector loads of the search and the refill's copy run at full speed.
  const std::size_t bytes = static_cast<std::size_t>(windowSize_) + kWindowSlack;
  window_.reset(new (std::align_val_t(kWindowAlignment)) uint8_t[bytes]);
  std::memset(window_.get(), 0, bytes);
  windowData_ = window_.get();
}

void Tfile::keepWindow() {
  if (windowData_ == window_.get()) return;
  if (windowLength_ > 0)
    std::memcpy(window_.get(), windowData_, static_cast<std::size_t>(windowLength_));
  windowData_ = window_.get();
}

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
  keepWindow();
  if (isOpen_ && osFile_) osFile_->close();
  osFile_.reset();
  isOpen_ = false;
  windowSize_ = 0;
  windowLength_ = 0;
  window_.reset();
  windowData_ = nullptr;
}

void Tfile::failOpen() {
  windowData_ = window_.get();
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
  // Every outcome empties the window, so a lent view need not be kept.
  windowData_ = window_.get();
  windowLength_ = 0;
  fileName_ = name;
  isOpen_ = false;
  tooLarge_ = false;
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
  return takeOpenedFile(std::move(opened.file));
}

bool Tfile::open(const std::string& name, std::unique_ptr<platform::InputFile> file) {
  windowData_ = window_.get();
  windowLength_ = 0;
  fileName_ = name;
  isOpen_ = false;
  tooLarge_ = false;
  reopensByName_ = false;
  attributes_ = 0;
  if (!file) {
    failOpen();
    return false;
  }
  return takeOpenedFile(std::move(file));
}

bool Tfile::takeOpenedFile(std::unique_ptr<platform::InputFile> file) {
  try {
    osFile_ = std::move(file);
    const int64_t size = osFile_->size();
    if (size >= kMaxFileSize) {
      // Offsets are 32-bit: such a file is refused rather than read in part.
      tooLarge_ = true;
      osFile_->close();
      failOpen();
      return false;
    }
    fileSize_ = static_cast<int32_t>(size);
  } catch (const platform::IoError&) {
    failOpen();
    return false;
  }
  osFileUntouched_ = true;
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
  keepWindow();
  if (isOpen_) {
    try {
      if (osFile_) osFile_->close();
    } catch (const platform::IoError&) {
      return false;
    }
    osFile_.reset();
  }
  isOpen_ = false;
  return true;
}

bool Tfile::seek(int32_t offset) {
  readFailed_ = false;
  if (holds(offset)) {
    position_ = offset;
    return true;
  }
  if (!isOpen_) return false;
  try {
    if (offset == 0 && reopensByName_ && !(osFile_ && osFileUntouched_)) {
      // Seeking to the start opens the file again by its name. A file that has not been
      // read since it was opened is already in exactly that state, which saves the run an
      // open per searched file.
      keepWindow();
      if (osFile_) osFile_->close();
      osFile_.reset();
      osFile_ = fileSystem_.openForReading(fileName_);
      osFileUntouched_ = true;
    } else {
      if (!osFile_) return false;
      osFile_->seek(offset);
    }
  } catch (const platform::IoError&) {
    return false;
  }
  position_ = offset;
  return true;
}

bool Tfile::refill(int64_t p) {
  if (p > INT32_MAX) {
    readFailed_ = true;
    return false;
  }
  const bool sought = seek(static_cast<int32_t>(p));
  readFailed_ = !sought;
  if (!sought) return false;
  osFileUntouched_ = false;
  // A refill that finds no byte leaves the window as it was, but the attempt may reuse the
  // file layer's buffer that the window lies in; past the end that is what to expect.
  if (p >= fileSize_) keepWindow();
  int32_t got = 0;
  const uint8_t* view = osFile_->readInPlace(windowSize_, got);
  if (view == nullptr) {
    keepWindow();
    got = osFile_->read(window_.get(), windowSize_);
  }
  lastReadCount_ = got;
  readFailed_ = lastReadCount_ == 0;
  if (lastReadCount_ == 0) return false;
  if (view != nullptr) windowData_ = view;
  windowStart_ = static_cast<int32_t>(p);
  windowLength_ = lastReadCount_;
  return true;
}

bool Tfile::readAt(int32_t offset, int32_t count, void* destination) {
  if (count <= 0) {
    position_ = offset;
    return true;
  }
  auto* out = static_cast<uint8_t*>(destination);
  int64_t done = 0;
  while (done < count) {
    const int64_t p = int64_t{offset} + done;
    if (!holds(p) && !refill(p)) return false;
    const int64_t held = int64_t{windowStart_} + windowLength_ - p;
    const int64_t n = std::min<int64_t>(held, count - done);
    std::memcpy(out + done, windowData_ + (p - windowStart_), static_cast<std::size_t>(n));
    done += n;
  }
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
