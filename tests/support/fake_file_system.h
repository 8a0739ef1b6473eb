// A file system in memory: directories with entries and files with content. Counts what
// the code under test asks of it, can fail chosen operations, and lets a test act as
// another process at chosen moments (rename a directory, plant a link, write a file).
// Like a real one, it keeps a handle with the file or directory it was opened on: a
// renamed directory's handle still works in it, and a reader keeps reading the file it
// opened after another file took that name. Files may have several names (hard links) and
// symbolic links may lead to them, which are followed as POSIX follows them. Every
// operation of the fake and of its files and directories may come from any thread (they
// take turns under one lock; the hooks run outside it, the faults inside). A walk that
// opens more than kDirectoryOpenLimit directories fails at once: a loop in a walk under
// test ends in a second, not when memory runs out.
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
  kAttributes,  ///< a copy takes what its file was (TemporaryFile::carryAttributes)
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
  /// A second name at path for the file at target (a hard link): one file, two names.
  void addHardLink(const std::string& path, const std::string& target);
  /// A symbolic link at path to the file at target (a full path); listed as a file, and
  /// followed by opens and states.
  void addFileLink(const std::string& path, const std::string& target);
  /// Renames a file, or a directory with everything in it, as another process would.
  void move(const std::string& from, const std::string& to);
  /// Another process holds the rewrite lock of the file at path.
  void lockByAnotherRun(const std::string& path);

  std::unique_ptr<platform::Directory> openDirectory(const std::string& path) override;
  std::optional<platform::DirEntry> lookupEntry(const std::string& name) override;
  std::unique_ptr<platform::InputFile> openForReading(const std::string& name) override;
  std::unique_ptr<platform::OutputFile> createOutput(const std::string& name,
                                                     const std::string& modelName) override;

  /// The bytes of the file at path, as they are now (a copy: the file may change after).
  std::string content(const std::string& path) const;
  bool hasFile(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return files_.count(path) != 0;
  }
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
  /// When set, called with the path before a file is opened (kOpen) or read (kRead, by
  /// the path it was opened by), a directory is opened (kOpenDirectory, by its path or
  /// from its parent), a temporary copy is created in a directory (kCreate) and a
  /// temporary copy is renamed (kMove, kReplace: the copy's temporary path), so that a test
  /// can change the file system at that very moment; it runs outside the fake's lock, so it
  /// may wait for another thread.
  std::function<void(FakeOperation operation, const std::string& path)> beforeOperation;
  /// When set, called with the path by the same operations, after beforeOperation; a
  /// non-zero result fails the operation with that code.
  std::function<int(FakeOperation operation, const std::string& path)> faultAt;
  /// Directories that may be opened (by path or from their parent) before the fake takes it
  /// for a walk that loops, and raises std::runtime_error.
  static constexpr int kDirectoryOpenLimit = 10000;
  int directoryOpens = 0;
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
    std::string linkTarget;  ///< a symbolic link to a file: the path it leads to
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
  /// The hooks before an operation on path: the watcher (outside the lock), then the fault.
  int before(FakeOperation operation, const std::string& path) {
    if (beforeOperation) beforeOperation(operation, path);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return faultAt ? faultAt(operation, path) : 0;
  }
  /// Counts a directory's open; raises when there were too many.
  void countDirectoryOpen();
  /// The file that a node stands for: itself, or a link's target (nothing when it dangles).
  NodePtr resolved(const NodePtr& node) const;
  /// The path at which a node stands now, empty when it is gone.
  std::string pathOf(const NodePtr& node) const;
  platform::FileState stateOf(const Node& node) const;

  friend class FakeInputFile;
  friend class FakeOutputFile;
  friend class FakeDirectory;
  friend class FakeTemporaryFile;
  friend class FakeRewriteLock;
  /// Held by every operation: a search thread reads while the test's own thread writes,
  /// workers open files while a committer creates copies, and a fault may change a file
  /// within a write.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, NodePtr> files_;
  std::set<uint64_t> lockedByAnotherRun_;
  uint64_t nextInode_ = 1;
};

/// The simple wildcard match of the fake: "*" and "?", "*.*" for every name.
bool fakeMaskMatches(const std::string& mask, const std::string& name);

}  // namespace testing_support
