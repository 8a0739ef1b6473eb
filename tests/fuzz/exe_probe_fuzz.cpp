// Feeds arbitrary bytes to ExeProbe as the content of a file and walks the section list
// it leaves. The file lives in memory, so that a run costs no disk access.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "exe/exe_probe.h"
#include "exe/long_section_name.h"
#include "platform/directory.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace {

const char* const kName = "/fuzz/input.exe";

class MemoryInputFile : public platform::InputFile {
 public:
  MemoryInputFile(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int64_t size() override { return static_cast<int64_t>(size_); }
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override {
    if (offset < 0) throw platform::IoError(22);
    if (count <= 0 || offset >= static_cast<int64_t>(size_)) return 0;
    const int64_t available = static_cast<int64_t>(size_) - offset;
    const int32_t got = static_cast<int32_t>(available < count ? available : count);
    std::memcpy(buffer, data_ + offset, static_cast<std::size_t>(got));
    return got;
  }
  void close() override {}

 private:
  const uint8_t* data_;
  std::size_t size_;
};

class MemoryFileSystem : public platform::FileSystem {
 public:
  MemoryFileSystem(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::unique_ptr<platform::Directory> openDirectory(const std::string&) override {
    return nullptr;
  }
  std::optional<platform::DirEntry> lookupEntry(const std::string& name) override {
    if (name != kName) return std::nullopt;
    return platform::DirEntry{"input.exe", platform::kArchive, static_cast<int64_t>(size_), 0};
  }
  std::unique_ptr<platform::InputFile> openForReading(const std::string& name) override {
    if (name != kName) throw platform::IoError(2);
    return std::make_unique<MemoryInputFile>(data_, size_);
  }
  std::unique_ptr<platform::OutputFile> createOutput(const std::string&,
                                                     const std::string&) override {
    std::abort();  // the probe never writes
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A long name must be the zero-terminated text at its offset of the string table, wholly
// inside the table and the file.
void checkLongName(exe::ExeAnalysis& analysis, const exe::TPESectionHeader& entry,
                   const uint8_t* data, std::size_t size) {
  const std::optional<std::string> name = exe::ExeLongSectionName(analysis, entry);
  if (!name) return;
  if (entry.bytes[0] != '/') std::abort();
  const int64_t table =
      int64_t{le32(analysis.peHeader + 12)} + 18 * int64_t{le32(analysis.peHeader + 16)};
  const int64_t offset = std::strtoll(entry.name().c_str() + 1, nullptr, 10);
  const int64_t end = table + offset + static_cast<int64_t>(name->size());
  if (table + 4 > static_cast<int64_t>(size) || end >= static_cast<int64_t>(size)) std::abort();
  if (offset + static_cast<int64_t>(name->size()) >= int64_t{le32(data + table)}) std::abort();
  if (std::memcmp(name->data(), data + table + offset, name->size()) != 0) std::abort();
  if (data[end] != 0 || name->find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem fileSystem(data, size);
  exe::ExeAnalysis analysis(fileSystem);
  const int32_t result = exe::ExeProbe(analysis, kName, 'N');
  switch (result) {
    case 0:
    case 20:
    case 24:
    case 26:
    case 30:
      break;
    default:
      std::abort();  // 10 cannot happen: the file is always there
  }

  if (result == 0 && analysis.kind == exe::ExeKind::PE) {
    // Every entry must be the 40 bytes of the file at its place in the table.
    const int64_t x = analysis.extendedHeaderOffset;
    const int64_t table = x + 24 + le16(analysis.peHeader + 20);
    const std::size_t count = analysis.sectionList.count();
    if (count > le16(analysis.peHeader + 6)) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
      const exe::TPESectionHeader& entry = analysis.sectionList.at(i);
      const int64_t at = table + 40 * static_cast<int64_t>(i);
      if (at + 40 > static_cast<int64_t>(size)) std::abort();
      if (std::memcmp(entry.bytes.data(), data + at, 40) != 0) std::abort();
      checkLongName(analysis, entry, data, size);
    }
    // A shorter list than the table claims means the next header runs past the end, or
    // the file header and the first 112 bytes of the optional header are not all there.
    const uint16_t claimed = le16(analysis.peHeader + 6);
    const int64_t fileSize = static_cast<int64_t>(size);
    if (count < claimed && x + 136 <= fileSize &&
        table + 40 * static_cast<int64_t>(count) + 40 <= fileSize) {
      std::abort();
    }
  }
  exe::ExeRelease(analysis);
  return 0;
}
