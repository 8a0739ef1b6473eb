// A file system in memory: directories with entries and files with content. Counts what
// the code under test asks of it, and can fail chosen operations.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

class FakeFileSystem : public platform::FileSystem {
 public:
  /// Adds a file (its directories too); paths use "/" and begin with "/".
  void addFile(const std::string& path, const std::string& content, uint32_t attributes = 0);
  void addDirectory(const std::string& path, uint32_t attributes = platform::kDirectory);

  std::vector<platform::DirEntry> findEntries(const std::string& directory, const std::string& mask,
                                              uint32_t attributeSet) override;
  std::optional<platform::DirEntry> lookupEntry(const std::string& name) override;
  std::unique_ptr<platform::InputFile> openForReading(const std::string& name) override;
  std::unique_ptr<platform::OutputFile> createOutput(const std::string& name,
                                                     const std::string& modelName) override;
  int replaceFile(const std::string& replacement, const std::string& target) override;

  const std::string& content(const std::string& path) const { return files_.at(path).content; }
  bool hasFile(const std::string& path) const { return files_.count(path) != 0; }

  /// Every block read: the offset it started at and the count asked for.
  struct ReadCall {
    int64_t offset;
    int32_t count;
  };
  std::vector<ReadCall> reads;
  int opens = 0;
  /// When set, called before each operation by name ("open", "seek", "read", "close",
  /// "size", "create", "write", "flush", "replace"); a non-zero result fails it with that code.
  std::function<int(const std::string& operation)> fault;
  /// When not negative, the bytes that output files may still take in all (a disk that
  /// fills up); a write beyond them takes what fits and fails with ENOSPC.
  int64_t outputSpace = -1;
  /// When set, input files lend their bytes (readInPlace) from a buffer of their own that
  /// they scribble over on the next read, view, close or destruction, so that any use of
  /// a view past its validity shows.
  bool lendViews = false;
  /// Replaces a file's content, as another process writing or truncating it would; open
  /// readers see the change.
  void setContent(const std::string& path, const std::string& content) {
    files_.at(path).content = content;
  }

 private:
  struct Node {
    std::string content;
    uint32_t attributes = 0;
    bool isDirectory = false;
  };
  int faultFor(const std::string& operation) const { return fault ? fault(operation) : 0; }
  friend class FakeInputFile;
  friend class FakeOutputFile;
  std::map<std::string, Node> files_;
};

/// The simple wildcard match of the fake: "*" and "?", "*.*" for every name.
bool fakeMaskMatches(const std::string& mask, const std::string& name);

}  // namespace testing_support
