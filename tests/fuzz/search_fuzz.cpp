// The search against the byte-by-byte reference on arbitrary files, patterns, ranges and
// window sizes; any disagreement traps. Input: window size, flags (ignore case, joker,
// and in bits 2-3 the scan's instruction set: best, portable, SSE2, AVX2), joker byte,
// pattern length (below 0x80: 1 + n % 16 bytes; from 0x80 on: 65 + 4 * (n & 0x7F)), the
// pattern, start and count (16-bit each), then the file's content.
// tests/fuzz/make_search_seeds.py writes the seeds.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tfile/reference_search.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "tfile/tfile.h"

namespace {

class MemoryInput : public platform::InputFile {
 public:
  explicit MemoryInput(const std::string& content) : content_(content) {}
  int64_t size() override { return static_cast<int64_t>(content_.size()); }
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override {
    if (offset < 0) throw platform::IoError(22);
    const int64_t available = static_cast<int64_t>(content_.size()) - offset;
    const int32_t got =
        available <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(available, count));
    if (got > 0) std::memcpy(buffer, content_.data() + offset, static_cast<std::size_t>(got));
    return got;
  }
  void close() override {}

 private:
  const std::string& content_;
};

class MemoryFileSystem : public platform::FileSystem {
 public:
  explicit MemoryFileSystem(std::string content) : content_(std::move(content)) {}
  std::unique_ptr<platform::Directory> openDirectory(const std::string&) override {
    return nullptr;
  }
  std::optional<platform::DirEntry> lookupEntry(const std::string& name) override {
    if (name != "/f") return std::nullopt;
    return platform::DirEntry{"f", 0, static_cast<int64_t>(content_.size()), 0};
  }
  std::unique_ptr<platform::InputFile> openForReading(const std::string&) override {
    return std::make_unique<MemoryInput>(content_);
  }
  std::unique_ptr<platform::OutputFile> createOutput(const std::string&,
                                                     const std::string&) override {
    throw platform::IoError(30);
  }

 private:
  std::string content_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int32_t windowSize = (data[0] & 0x80) ? 8192 : 1 + (data[0] & 0x7F);
  const bool ignoreCase = (data[1] & 1) != 0;
  const uint8_t joker = (data[1] & 2) ? data[2] : 0;
  const int set = (data[1] >> 2) & 3;
  tfile::limitScanInstructions(set == 0 ? tfile::bestScanInstructions()
                                        : static_cast<tfile::ScanInstructions>(set - 1));
  // Below 0x80 a short pattern; from 0x80 on one longer than the scan compares in one go.
  const std::size_t length =
      data[3] < 0x80 ? 1 + data[3] % 16 : 65 + 4 * std::size_t{data[3] & 0x7Fu};
  if (size < 8 + length) return 0;
  const std::string pattern(reinterpret_cast<const char*>(data) + 4, length);
  const uint8_t* rest = data + 4 + length;
  int64_t start = static_cast<int16_t>(rest[0] | (rest[1] << 8));
  int64_t count = static_cast<int16_t>(rest[2] | (rest[3] << 8));
  const std::string content(reinterpret_cast<const char*>(rest) + 4, size - 8 - length);

  MemoryFileSystem fastFs(content), slowFs(content);
  tfile::Tfile fast(windowSize, fastFs), slow(windowSize, slowFs);
  if (!fast.open("/f") || !slow.open("/f")) __builtin_trap();
  // The window is refilled where the byte-by-byte scan refills it, nowhere else, for a
  // pattern that the scan compares in one go (a longer one reads ahead in order instead).
  const bool sameRefills = length <= 64;
  std::vector<int64_t> fastRefills, slowRefills;
  fast.recordRefills(&fastRefills);
  slow.recordRefills(&slowRefills);
  for (int hit = 0; hit < 1000; ++hit) {
    int64_t fastHit = 0, slowHit = 0;
    const bool fastFound = fast.search(start, count, pattern, fastHit, joker, ignoreCase);
    const bool slowFound =
        testing_support::referenceSearch(slow, start, count, pattern, slowHit, joker, ignoreCase);
    if (fastFound != slowFound || fastHit != slowHit || fast.position() != slow.position() ||
        (sameRefills && fastRefills != slowRefills))
      __builtin_trap();
    if (!fastFound) break;
    const int64_t next = fastHit + 1;
    count -= next - start;
    start = next;
  }
  return 0;
}
