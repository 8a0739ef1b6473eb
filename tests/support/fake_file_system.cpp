#include "support/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testing_support {

namespace {

std::string parentOf(const std::string& path) {
  std::string trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  std::string trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('/') + 1);
}

bool glob(const char* mask, const char* name) {
  if (*mask == '\0') return *name == '\0';
  if (*mask == '*') return glob(mask + 1, name) || (*name != '\0' && glob(mask, name + 1));
  if (*name == '\0') return false;
  return (*mask == '?' || *mask == *name) && glob(mask + 1, name + 1);
}

}  // namespace

bool fakeMaskMatches(const std::string& mask, const std::string& name) {
  if (mask.empty()) return false;
  if (mask == "*.*") return true;
  return glob(mask.c_str(), name.c_str());
}

class FakeInputFile : public platform::InputFile {
 public:
  FakeInputFile(FakeFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
  int64_t size() override {
    if (int code = owner_.faultFor("size")) throw platform::IoError(code);
    return static_cast<int64_t>(owner_.files_.at(path_).content.size());
  }
  void seek(int64_t offset) override {
    if (int code = owner_.faultFor("seek")) throw platform::IoError(code);
    if (offset < 0) throw platform::IoError(EINVAL);
    position_ = offset;
  }
  ~FakeInputFile() override { scribble(); }
  const uint8_t* readInPlace(int32_t count, int32_t& got) override {
    got = 0;
    if (!owner_.lendViews) return nullptr;
    scribble();
    view_.assign(static_cast<std::size_t>(std::max(count, 0)) + kViewSlack, 0);
    got = read(view_.data(), count);
    return view_.data();
  }
  int32_t read(void* buffer, int32_t count) override {
    if (buffer != view_.data()) scribble();
    if (int code = owner_.faultFor("read")) throw platform::IoError(code);
    owner_.reads.push_back({position_, count});
    const std::string& content = owner_.files_.at(path_).content;
    int64_t available = static_cast<int64_t>(content.size()) - position_;
    int32_t got = available <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(available, count));
    if (got > 0) std::memcpy(buffer, content.data() + position_, static_cast<std::size_t>(got));
    position_ += got;
    return got;
  }
  void close() override {
    scribble();
    if (int code = owner_.faultFor("close")) throw platform::IoError(code);
  }

 private:
  void scribble() { std::fill(view_.begin(), view_.end(), static_cast<uint8_t>(0xA5)); }

  FakeFileSystem& owner_;
  std::string path_;
  int64_t position_ = 0;
  std::vector<uint8_t> view_;
};

class FakeOutputFile : public platform::OutputFile {
 public:
  FakeOutputFile(FakeFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
  platform::WriteResult write(const void* data, int32_t count) override {
    if (int code = owner_.faultFor("write")) return {0, code};
    int32_t taken = count;
    if (owner_.outputSpace >= 0 && owner_.outputSpace < count)
      taken = static_cast<int32_t>(owner_.outputSpace);
    if (owner_.outputSpace >= 0) owner_.outputSpace -= taken;
    owner_.files_[path_].content.append(static_cast<const char*>(data),
                                        static_cast<std::size_t>(taken));
    return {taken, taken < count ? ENOSPC : 0};
  }
  int flushToStableStorage() override { return owner_.faultFor("flush"); }
  void close() override {
    if (int code = owner_.faultFor("close")) throw platform::IoError(code);
  }

 private:
  FakeFileSystem& owner_;
  std::string path_;
};

void FakeFileSystem::addDirectory(const std::string& path, uint32_t attributes) {
  std::string dir = path.back() == '/' ? path : path + "/";
  for (std::string p = dir; p.size() > 1; p = parentOf(p)) {
    if (!files_.count(p)) files_[p] = Node{"", platform::kDirectory, true};
  }
  files_[dir] = Node{"", attributes, true};
}

void FakeFileSystem::addFile(const std::string& path, const std::string& content,
                             uint32_t attributes) {
  std::string parent = parentOf(path);
  if (parent.size() > 1 && !files_.count(parent)) addDirectory(parent);
  files_[path] = Node{content, attributes, false};
}

std::vector<platform::DirEntry> FakeFileSystem::findEntries(const std::string& directoryAsGiven,
                                                            const std::string& mask,
                                                            uint32_t attributeSet) {
  std::vector<platform::DirEntry> entries;
  // The walk joins directories with the platform's separator; the fake speaks "/".
  std::string directory = directoryAsGiven;
  std::replace(directory.begin(), directory.end(), platform::directorySeparator(), '/');
  constexpr uint32_t kFiltered =
      platform::kHidden | platform::kSystem | platform::kVolumeLabel | platform::kDirectory;
  for (const auto& [path, node] : files_) {
    if (path == directory || parentOf(path) != directory) continue;
    const std::string name = nameOf(path);
    if (!fakeMaskMatches(mask, name)) continue;
    if ((node.attributes & kFiltered & ~attributeSet) != 0) continue;
    entries.push_back({name, node.attributes, static_cast<int64_t>(node.content.size()), 0});
  }
  return entries;
}

std::optional<platform::DirEntry> FakeFileSystem::lookupEntry(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) it = files_.find(name + "/");
  if (it == files_.end()) return std::nullopt;
  return platform::DirEntry{nameOf(name), it->second.attributes,
                            static_cast<int64_t>(it->second.content.size()), 0};
}

std::unique_ptr<platform::InputFile> FakeFileSystem::openForReading(const std::string& name) {
  if (int code = faultFor("open")) throw platform::IoError(code);
  auto it = files_.find(name);
  if (it == files_.end()) throw platform::IoError(ENOENT);
  if (it->second.isDirectory) throw platform::IoError(EISDIR);
  ++opens;
  return std::make_unique<FakeInputFile>(*this, name);
}

std::unique_ptr<platform::OutputFile> FakeFileSystem::createOutput(const std::string& name,
                                                                   const std::string&) {
  if (int code = faultFor("create")) throw platform::IoError(code);
  files_[name] = Node{"", 0, false};
  return std::make_unique<FakeOutputFile>(*this, name);
}

int FakeFileSystem::replaceFile(const std::string& replacement, const std::string& target) {
  if (int code = faultFor("replace")) return code;
  auto it = files_.find(replacement);
  if (it == files_.end()) return ENOENT;
  files_[target] = it->second;
  files_.erase(replacement);
  return 0;
}

}  // namespace testing_support
