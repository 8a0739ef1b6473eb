// A sparse file in memory, which tells where its holes are, and an output that records
// what was written and every hole that was left: for the tests of the copies that keep a
// sparse file's holes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace testing_support {

// A file of size bytes whose data are the stretches given (each filled with 'd'); the rest
// is holes.
class SparseInput final : public platform::InputFile {
 public:
  SparseInput(int64_t size, std::vector<std::pair<int64_t, int64_t>> data)
      : size_(size), data_(std::move(data)) {}
  int64_t size() override { return size_; }
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override {
    const int64_t got = std::max<int64_t>(0, std::min<int64_t>(count, size_ - offset));
    auto* out = static_cast<char*>(buffer);
    for (int64_t i = 0; i < got; ++i) out[i] = inData(offset + i) ? 'd' : '\0';
    return static_cast<int32_t>(got);
  }
  void close() override {}
  int64_t dataFrom(int64_t offset) override {
    if (offset >= size_) return offset;
    for (const auto& [start, end] : data_) {
      if (end > offset) return std::min(std::max(start, offset), size_);
    }
    return size_;
  }
  int64_t holeFrom(int64_t offset) override {
    if (offset >= size_) return offset;
    for (const auto& [start, end] : data_) {
      if (start <= offset && offset < end) return std::min(end, size_);
    }
    return offset;
  }

 private:
  bool inData(int64_t at) const {
    return std::any_of(data_.begin(), data_.end(),
                       [at](const auto& d) { return d.first <= at && at < d.second; });
  }
  int64_t size_;
  std::vector<std::pair<int64_t, int64_t>> data_;
};

// Keeps what was written and notes every hole left.
class RecordingOutput final : public platform::OutputFile {
 public:
  platform::WriteResult write(const void* data, int32_t count) override {
    bytes.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
    return {count, 0};
  }
  int leaveHole(int64_t count) override {
    holes.push_back({static_cast<int64_t>(bytes.size()), count});
    bytes.append(static_cast<std::size_t>(count), '\0');
    return 0;
  }
  int flushToStableStorage() override { return 0; }
  void close() override {}
  std::string bytes;
  std::vector<std::pair<int64_t, int64_t>> holes;  ///< where each began, and how long
};

}  // namespace testing_support
