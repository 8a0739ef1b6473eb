// A file system in memory: directories with entries and files with content. Counts what
// the code under test asks of it, can fail chosen operations, and lets a test act as
// another process at chosen moments (rename a directory, plant a link, write a file).
// Like a real one, it keeps a handle with the file or directory it was opened on: a
// renamed directory's handle still works in it, and a reader keeps reading the file it
// opened after another file took that name. What the code under test asks of it (its
// directories, open files and copies) may come from several threads at once, as the walk's
// workers open files while another thread writes copies: those operations take turns.
// What a test does to it (addFile, move, ...) is for one thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_system.h"

namespace testing_support {

/// The operations of the fake that a test can fail, watch or act before.
enum class FakeOperation {
  kOpen,
  kOpenDirectory,
  kRead,
  kSize,
  kClose,
  kCreate,
  kWrite,
  kFlush,
  kReplace,
  kMove,
  kClone,
};

/// The operation's name, for test messages.
const char* nameOf(FakeOperation operation);
std::ostream& operator<<(std::ostream& out, FakeOperation operation);

class FakeFileSystem : public platform::FileSystem {
 public:
  FakeFileSystem();

  /// Adds a file (its directories too); paths use "/" and begin with "/".
  void addFile(const std::string& path, const std::string& content, uint32_t attributes = 0);
  /// Adds a file of size zero bytes with the bytes of each piece (none overlapping) at its
  /// offset, held without the zero bytes: a file of any size costs only its pieces. Its
  /// content() is empty.
  void addSparseFile(const std::string& path, int64_t size,
                     const std::map<int64_t, std::string>& pieces);
  void addDirectory(const std::string& path, uint32_t attributes = platform::kDirectory);
  /// A symbolic link to a directory at path: never listed, never entered.
  void addDirectoryLink(const std::string& path);
  /// The directory target shown at path too, as a bind mount shows it.
  void addBindMount(const std::string& path, const std::string& target);
  /// Renames a file, or a directory with everything in it, as another process would.
  void move(const std::string& from, const std::string& to);
  /// Another process holds the rewrite lock of the file at path.
  void lockByAnotherRun(const std::string& path);

  std::unique_ptr<platform::Directory> openDirectory(const std::string& path) override;
  std::optional<platform::DirEntry> lookupEntry(const std::string& name) override;
  std::unique_ptr<platform::InputFile> openForReading(const std::string& name) override;
  std::unique_ptr<platform::OutputFile> createOutput(const std::string& name,
                                                     const std::string& modelName) override;

  const std::string& content(const std::string& path) const { return files_.at(path)->content; }
  bool hasFile(const std::string& path) const { return files_.count(path) != 0; }
  /// Every path there is, directories with a trailing "/", in byte order.
  std::vector<std::string> paths() const;
  /// The identity of the file or directory at path.
  platform::FileIdentity identityOf(const std::string& path) const;

  /// Every block read: the offset it started at and the count asked for. Reads may come
  /// from several threads (a parallel search, a search running ahead); each one, its
  /// fault hook included, runs alone under the fake's own lock.
  struct ReadCall {
    int64_t offset;
    int32_t count;
  };
  std::vector<ReadCall> reads;
  /// Every write to an output file, in order: the bytes it was given.
  std::vector<std::string> writes;
  int opens = 0;
  /// When set, called before each operation; a non-zero result fails it with that code.
  std::function<int(FakeOperation operation)> fault;
  /// When set, called with the path before a file is opened (kOpen), a subdirectory is
  /// opened (kOpenDirectory) and a temporary copy is created in a directory (kCreate), so
  /// that a test can change the file system at that very moment.
  std::function<void(FakeOperation operation, const std::string& path)> beforeOperation;
  /// The next so many temporary names that are tried are taken: a file holding "planted"
  /// stands there already.
  int takenTemporaryNames = 0;
  /// When not negative, the bytes that output files may still take in all (a disk that
  /// fills up); a write beyond them takes what fits and fails with ENOSPC.
  int64_t outputSpace = -1;
  /// When set, the fake shares storage between files as XFS or btrfs do: an input file
  /// clones itself into an empty output (cloneTo), which is then written in place.
  bool sharesStorage = false;
  /// The clones made, and every byte that outputs took (by write and by writeAt).
  int clones = 0;
  int64_t bytesWritten = 0;
  /// Replaces a file's content, as another process writing or truncating it would; open
  /// readers see the change.
  void setContent(const std::string& path, const std::string& content);

  struct Node {
    std::string content;
    /// A sparse file (addSparseFile): its size, and its bytes other than zero; -1 otherwise.
    int64_t sparseSize = -1;
    std::map<int64_t, std::string> pieces;
    int64_t size() const {
      return sparseSize >= 0 ? sparseSize : static_cast<int64_t>(content.size());
    }
    uint32_t attributes = 0;
    bool isDirectory = false;
    bool isLink = false;
    uint64_t inode = 0;
    int64_t version = 0;  ///< raised by every change of the content: the last write time
    /// Readers open on the file; while there is one, the file is not replaced (as on
    /// Windows, where a patch would fail that POSIX lets pass).
    int openReaders = 0;
  };
  using NodePtr = std::shared_ptr<Node>;

 private:
  NodePtr newNode(std::string content, uint32_t attributes, bool isDirectory);
  int faultFor(FakeOperation operation) const { return fault ? fault(operation) : 0; }
  void before(FakeOperation operation, const std::string& path) const {
    if (beforeOperation) beforeOperation(operation, path);
  }
  /// The path at which a node stands now, empty when it is gone.
  std::string pathOf(const NodePtr& node) const;
  platform::FileState stateOf(const Node& node) const;

  friend class FakeInputFile;
  friend class FakeOutputFile;
  friend class FakeDirectory;
  friend class FakeTemporaryFile;
  friend class FakeRewriteLock;
  /// Held by every operation of the code under test and by setContent: a search thread
  /// reads while the test's own thread writes, and a fault may change a file within a
  /// write.
  std::recursive_mutex mutex_;
  std::map<std::string, NodePtr> files_;
  std::set<uint64_t> lockedByAnotherRun_;
  uint64_t nextInode_ = 1;
};

/// The simple wildcard match of the fake: "*" and "?", "*.*" for every name.
bool fakeMaskMatches(const std::string& mask, const std::string& name);

}  // namespace testing_support
