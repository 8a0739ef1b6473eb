/*
 * Serves reads at any offset from a window of buffered bytes and turns to the platform's file only
 * when a byte is not in it. readByte and readWord go through readAt, which lets seek place the
 * file and then refills the window from there. open has to succeed before a refill is possible; it
 * starts each file with an empty window, and its failures end in failOpen.
 */
#include "TfileUnit2/tfile.h"

Tfile::Tfile(int32_t windowSize, platform::FileSystem& fileSystem)
    : fileSystem_(fileSystem), window_(static_cast<std::size_t>(windowSize > 0 ? windowSize : 0)) {}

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
  window_.clear();
  // clear alone keeps the capacity; this asks the vector to give the memory back.
  window_.shrink_to_fit();
}

// Leaves tooLarge_ alone, so open can raise it after this call.
void Tfile::failOpen() {
  osFile_.reset();
  fileName_.clear();
  isOpen_ = false;
  fileSize_ = 0;
  position_ = 0;
  windowStart_ = 0;
  windowLength_ = 0;
}

bool Tfile::open(const std::string& name) {
  fileName_ = name;
  isOpen_ = false;
  tooLarge_ = false;

  auto entry = fileSystem_.lookupEntry(name);
  if (!entry) {
    failOpen();
    return false;
  }
  attributes_ = entry->attributes;
  // The whole word is compared: a directory with further bits is refused by the open.
  if (attributes_ == platform::kVolumeLabel || attributes_ == platform::kDirectory) {
    failOpen();
    return false;
  }
  try {
    osFile_ = fileSystem_.openForReading(name);
    const int64_t size = osFile_->size();
    // The largest size let through is 2147483647, so the cast to int32_t loses nothing.
    if (size >= kMaxFileSize) {
      osFile_->close();
      failOpen();
      tooLarge_ = true;
      return false;
    }
    fileSize_ = static_cast<int32_t>(size);
  } catch (const platform::IoError&) {
    failOpen();
    return false;
  }
  readFailed_ = false;
  isOpen_ = true;
  position_ = 0;
  windowStart_ = 0;
  // A length of 0 makes holds false for every offset, so bytes of the previous file are not served
  // for this one.
  windowLength_ = 0;
  return true;
}

bool Tfile::close() {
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
    if (offset == 0) {
      // Seeking to the start opens the file again by its name.
      if (osFile_) osFile_->close();
      osFile_.reset();
      osFile_ = fileSystem_.openForReading(fileName_);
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

bool Tfile::readAt(int32_t offset, int32_t count, void* destination) {
  if (count <= 0) {
    position_ = offset;
    return true;
  }
  auto* out = static_cast<uint8_t*>(destination);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t p = int64_t{offset} + i;
    if (!holds(p)) {
      if (p > INT32_MAX) return false;
      const bool sought = seek(static_cast<int32_t>(p));
      // seek clears readFailed_, so the flag is set after it.
      readFailed_ = !sought;
      if (!sought) return false;
      lastReadCount_ = osFile_->read(window_.data(), static_cast<int32_t>(window_.size()));
      readFailed_ = lastReadCount_ == 0;
      if (lastReadCount_ == 0) return false;
      windowStart_ = static_cast<int32_t>(p);
      windowLength_ = lastReadCount_;
    }
    // With a window of 4 and enough file, reading 6 bytes at 2 refills at 2 and at 6; byte 7 is
    // then window_[1].
    out[i] = window_[static_cast<std::size_t>(p - windowStart_)];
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
  // Bytes 0x34, 0x12 give 0x1234.
  return static_cast<uint16_t>(w[0] | (w[1] << 8));
}
