/*
 * Keeps a file system in memory in which tests can plant faults, swaps and competing users. files_
 * maps each path to a shared node; the key of a directory ends in "/", and one node under two
 * paths is a hard link or a bind mount. Open handles hold the node, not the path, so they outlive
 * a move or a replacement, and a directory looks up its present path when it needs it. Operations
 * take the recursive mutex, ask for a planned fault and then touch the map. Handles refer back to
 * the FakeFileSystem, which has to outlive them.
 */
#include "support/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/temporary_name.h"

namespace testing_support {

namespace {

// Gives the parent with its trailing "/": both "/t/sub/" and "/t/a" give "/t/". The root is its
// own parent, so loops that climb have to stop at a length of 1; a path without "/" has the parent
// "".
std::string parentOf(const std::string& path) {
  std::string trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

// Gives "sub" for "/t/sub/". Without any "/", rfind returns npos, and npos + 1 wraps to 0, so the
// whole path is the name.
std::string nameOf(const std::string& path) {
  std::string trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('/') + 1);
}

bool glob(const char* mask, const char* name) {
  if (*mask == '\0') return *name == '\0';
  // A star first tries to match nothing and then swallows one character and tries again. For "*.c"
  // and "a.c", ".c" fails at "a", the star takes the "a", and ".c" matches. This comes before the
  // test for an exhausted name so that a trailing star matches an empty rest.
  if (*mask == '*') return glob(mask + 1, name) || (*name != '\0' && glob(mask, name + 1));
  if (*name == '\0') return false;
  return (*mask == '?' || *mask == *name) && glob(mask + 1, name + 1);
}

// All nodes share one volume, so identities differ by inode alone.
constexpr uint64_t kFakeVolume = 1;

}  // namespace

const char* nameOf(FakeOperation operation) {
  switch (operation) {
    case FakeOperation::kOpen:
      return "open";
    case FakeOperation::kOpenDirectory:
      return "openDirectory";
    case FakeOperation::kRead:
      return "read";
    case FakeOperation::kSize:
      return "size";
    case FakeOperation::kClose:
      return "close";
    case FakeOperation::kCreate:
      return "create";
    case FakeOperation::kWrite:
      return "write";
    case FakeOperation::kFlush:
      return "flush";
    case FakeOperation::kReplace:
      return "replace";
    case FakeOperation::kMove:
      return "move";
    case FakeOperation::kClone:
      return "clone";
    case FakeOperation::kAttributes:
      return "attributes";
  }
  // Reached only by a value outside the enumeration; without a default label, a compiler can warn
  // about a case that was forgotten.
  return "?";
}

// Lets GoogleTest print an operation by name when a check fails.
std::ostream& operator<<(std::ostream& out, FakeOperation operation) {
  return out << nameOf(operation);
}

bool fakeMaskMatches(const std::string& mask, const std::string& name) {
  if (mask.empty()) return false;
  // Matches names without a dot too, as on Windows; glob alone would reject "README" here.
  if (mask == "*.*") return true;
  return glob(mask.c_str(), name.c_str());
}

// A reader counts itself in its node's openReaders from construction to close, and moveTo and
// replace refuse a target while that count is above zero. It shares ownership of the node, so the
// bytes stay readable after the path is gone.
class FakeInputFile : public platform::InputFile {
 public:
  FakeInputFile(FakeFileSystem& owner, FakeFileSystem::NodePtr node, std::string openedAs)
      : owner_(owner), node_(std::move(node)), openedAs_(std::move(openedAs)) {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    ++node_->openReaders;
  }
  ~FakeInputFile() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    // close() has already given the count back if it ran; taking it off twice would hide another
    // open reader.
    if (!closed_) --node_->openReaders;
  }
  FakeInputFile(const FakeInputFile&) = delete;
  FakeInputFile& operator=(const FakeInputFile&) = delete;
  int64_t size() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    if (int code = owner_.faultFor(FakeOperation::kSize)) throw platform::IoError(code);
    if (closed_) throw platform::IoError(EBADF);
    return node_->size();
  }
  int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) override {
    // The hook runs before the lock is taken, so it can wait for another thread that uses the same
    // file system.
    if (owner_.beforeOperation) owner_.beforeOperation(FakeOperation::kRead, openedAs_);
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    if (int code = owner_.faultFor(FakeOperation::kRead)) throw platform::IoError(code);
    if (closed_) throw platform::IoError(EBADF);
    if (offset < 0) throw platform::IoError(EINVAL);
    // Recorded after the checks, so failed reads leave no entry, while a read at or behind the end
    // does.
    owner_.reads.push_back({offset, count});
    const int64_t available = node_->size() - offset;
    // The minimum is taken in 64 bits, since a sparse file may be larger than an int32_t can hold;
    // the result is at most count and fits again.
    const int32_t got =
        available <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(available, count));
    if (got <= 0) return 0;
    auto* out = static_cast<char*>(buffer);
    // A negative sparseSize marks an ordinary file, whose bytes are all in content.
    if (node_->sparseSize < 0) {
      std::memcpy(out, node_->content.data() + offset, static_cast<std::size_t>(got));
      return got;
    }
    std::memset(out, 0, static_cast<std::size_t>(got));
    // Copies the part of each piece that overlaps the read. For a read of 50 bytes at 100 and a
    // 20-byte piece at 140, from is 140 and to is 150, so the piece's first 10 bytes land at out +
    // 40.
    for (const auto& [at, bytes] : node_->pieces) {
      const int64_t from = std::max(at, offset);
      const int64_t to = std::min(at + static_cast<int64_t>(bytes.size()), offset + got);
      if (from < to) {
        std::memcpy(out + (from - offset), bytes.data() + (from - at),
                    static_cast<std::size_t>(to - from));
      }
    }
    return got;
  }
  void close() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    // Like a real handle, gone even when the close reports a failure.
    if (!closed_) --node_->openReaders;
    closed_ = true;
    if (int code = owner_.faultFor(FakeOperation::kClose)) throw platform::IoError(code);
  }
  std::unique_ptr<platform::InputFile> duplicate() override {
    // The duplicate counts as a reader of its own, so each of the two has to be closed before the
    // file can be replaced.
    return std::make_unique<FakeInputFile>(owner_, node_, openedAs_);
  }
  std::unique_ptr<platform::RewriteLock> rewriteLock() override;
  bool cloneTo(platform::OutputFile& output, int64_t expectedSize) override;

 private:
  FakeFileSystem& owner_;
  FakeFileSystem::NodePtr node_;
  std::string openedAs_;  ///< the path it was opened by
  bool closed_ = false;
};

// Refers to the inode rather than a path, so a rename does not change the answer. It only asks
// whether the test declared the file locked by another run; acquiring records nothing.
class FakeRewriteLock : public platform::RewriteLock {
 public:
  FakeRewriteLock(FakeFileSystem& owner, uint64_t inode) : owner_(owner), inode_(inode) {}
  bool tryAcquire() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    return owner_.lockedByAnotherRun_.count(inode_) == 0;
  }

 private:
  FakeFileSystem& owner_;
  uint64_t inode_;
};

// Defined down here because make_unique needs the complete FakeRewriteLock.
std::unique_ptr<platform::RewriteLock> FakeInputFile::rewriteLock() {
  return std::make_unique<FakeRewriteLock>(owner_, node_->inode);
}

// Writes go to a node; shared by the plain output and the temporary copy.
class FakeOutputFile : public platform::OutputFile {
 public:
  FakeOutputFile(FakeFileSystem& owner, FakeFileSystem::NodePtr node)
      : owner_(owner), node_(std::move(node)) {}
  platform::WriteResult write(const void* data, int32_t count) override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    // Logged before the fault is asked for, so the list also holds writes that fail, each with all
    // the bytes that were offered.
    owner_.writes.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(count));
    if (int code = owner_.faultFor(FakeOperation::kWrite)) return {0, code};
    int32_t taken = count;
    // A negative outputSpace means no limit. With 10 bytes left and a count of 16, 10 are stored
    // and returned together with ENOSPC, and the next write stores none.
    if (owner_.outputSpace >= 0 && owner_.outputSpace < count)
      taken = static_cast<int32_t>(owner_.outputSpace);
    if (owner_.outputSpace >= 0) owner_.outputSpace -= taken;
    node_->content.append(static_cast<const char*>(data), static_cast<std::size_t>(taken));
    // stateOf reports the version as the last write time, so every write shows up as a change of
    // the file.
    ++node_->version;
    owner_.bytesWritten += taken;
    return {taken, taken < count ? ENOSPC : 0};
  }
  platform::WriteResult writeAt(int64_t offset, const void* data, int32_t count) override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    if (int code = owner_.faultFor(FakeOperation::kWrite)) return {0, code};
    // Only bytes that already exist can be overwritten here; the file does not grow.
    if (offset < 0 || offset + count > static_cast<int64_t>(node_->content.size())) {
      return {0, EINVAL};
    }
    // A clone's bytes that are written get storage of their own.
    int32_t taken = count;
    if (owner_.outputSpace >= 0 && owner_.outputSpace < count)
      taken = static_cast<int32_t>(owner_.outputSpace);
    if (owner_.outputSpace >= 0) owner_.outputSpace -= taken;
    // Removes as many bytes as it inserts, so the size stays the same even when the space runs out
    // midway.
    node_->content.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(taken),
                           static_cast<const char*>(data), static_cast<std::size_t>(taken));
    ++node_->version;
    owner_.bytesWritten += taken;
    return {taken, taken < count ? ENOSPC : 0};
  }
  int flushToStableStorage() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    return owner_.faultFor(FakeOperation::kFlush);
  }
  void close() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    if (int code = owner_.faultFor(FakeOperation::kClose)) throw platform::IoError(code);
  }
  FakeFileSystem::Node& node() { return *node_; }

 protected:
  FakeFileSystem& owner_;
  FakeFileSystem::NodePtr node_;
};

// Finds its path through the node on each use, so it follows a move. Once the node is in no path,
// path() is empty and opening or creating anything in it fails.
class FakeDirectory : public platform::Directory {
 public:
  FakeDirectory(FakeFileSystem& owner, FakeFileSystem::NodePtr node)
      : owner_(owner), node_(std::move(node)) {}

  /// Where the directory stands now, with a trailing "/".
  std::string path() const {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    return owner_.pathOf(node_);
  }

  // Two bind mounts of one directory give the same identity, which is how a caller can notice that
  // it has been there before.
  platform::FileIdentity identity() const override { return {kFakeVolume, node_->inode}; }

  std::vector<platform::DirEntry> list(const std::string& mask, uint32_t attributeSet) override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    // The first call fixes the entries for the life of this handle: later calls with other masks
    // filter the same snapshot, and files added or swapped meanwhile do not show.
    if (!snapshot_) {
      snapshot_.emplace();
      const std::string directory = path();
      for (const auto& [path, node] : owner_.files_) {
        // Keeps direct children only. The test for the directory itself matters for the root,
        // which is its own parent and would otherwise list itself.
        if (directory.empty() || path == directory || parentOf(path) != directory) continue;
        // A link to a file is listed as the file it leads to; a link to a directory never.
        const FakeFileSystem::NodePtr file = owner_.resolved(node);
        // A link whose target is missing resolves to null; a link to a directory has no target
        // stored and comes back as itself, still marked as a link.
        if (!file || file->isLink) continue;
        snapshot_->push_back({nameOf(path), file->attributes, file->size(), 0});
      }
    }
    constexpr uint32_t kFiltered =
        platform::kHidden | platform::kSystem | platform::kVolumeLabel | platform::kDirectory;
    std::vector<platform::DirEntry> entries;
    for (const auto& entry : *snapshot_) {
      if (!fakeMaskMatches(mask, entry.name)) continue;
      // Drops an entry that has a filtered attribute the caller did not ask for. With kDirectory
      // as the set, a hidden directory is dropped, but a plain file passes, and so does a
      // read-only one, since that attribute is not filtered.
      if ((entry.attributes & kFiltered & ~attributeSet) != 0) continue;
      entries.push_back(entry);
    }
    return entries;
  }

  platform::OpenedFile openFile(const std::string& name) override {
    // Called without the lock, and the tree may change during the call, so the path is built again
    // below instead of reusing this one.
    const int code = owner_.before(FakeOperation::kOpen, path() + name);
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    const std::string at = path() + name;  // where the name leads now
    if (code != 0) throw platform::IoError(code);
    if (int fault = owner_.faultFor(FakeOperation::kOpen)) throw platform::IoError(fault);
    // Directories are stored with a trailing "/", so a plain lookup of the name would report one
    // as missing.
    if (owner_.files_.count(at + "/")) throw platform::IoError(EISDIR);
    auto it = owner_.files_.find(at);
    if (path().empty() || it == owner_.files_.end()) throw platform::IoError(ENOENT);
    const FakeFileSystem::NodePtr file = owner_.resolved(it->second);
    if (!file) throw platform::IoError(ENOENT);
    ++owner_.opens;
    return {std::make_unique<FakeInputFile>(owner_, file, at), owner_.stateOf(*file)};
  }

  std::optional<platform::FileState> stateOf(const std::string& name) override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    // An empty name would find the directory's own key, so it is refused first.
    if (path().empty() || name.empty()) return std::nullopt;
    auto it = owner_.files_.find(path() + name);
    if (it == owner_.files_.end()) it = owner_.files_.find(path() + name + "/");
    if (it == owner_.files_.end()) return std::nullopt;
    const FakeFileSystem::NodePtr file = owner_.resolved(it->second);
    if (!file) return std::nullopt;
    return owner_.stateOf(*file);
  }

  std::unique_ptr<platform::Directory> openSubdirectory(const std::string& name) override {
    // ".." leads to the parent, as on a real file system.
    const int code = owner_.before(FakeOperation::kOpenDirectory,
                                   name == ".." ? parentOf(path()) : path() + name + "/");
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    // Counted before any error is thrown, so failing opens also use up the limit that stops an
    // endless walk.
    owner_.countDirectoryOpen();
    if (code != 0) throw platform::IoError(code);
    // Built anew after before(), which may have moved this directory. ".." in the root leads to
    // the root again.
    const std::string at = name == ".." ? parentOf(path()) : path() + name + "/";
    auto it = owner_.files_.find(at);
    if (path().empty() || it == owner_.files_.end()) throw platform::IoError(ENOENT);
    // A link is refused instead of followed, even if it took the place of a listed directory.
    if (it->second->isLink) throw platform::IoError(ELOOP);
    return std::make_unique<FakeDirectory>(owner_, it->second);
  }

  std::unique_ptr<platform::TemporaryFile> createTemporary(const platform::FileState&,
                                                           platform::InputFile*,
                                                           platform::CopyPurpose) override;

 private:
  FakeFileSystem& owner_;
  FakeFileSystem::NodePtr node_;
  std::optional<std::vector<platform::DirEntry>> snapshot_;
};

// A new file under a temporary name in its directory. Either moveTo or replace gives it its final
// name, or the destructor removes it. Writing goes through a FakeOutputFile member, because this
// class does not derive from that one.
class FakeTemporaryFile : public platform::TemporaryFile {
 public:
  FakeTemporaryFile(FakeFileSystem& owner, FakeFileSystem::NodePtr directory, std::string name,
                    FakeFileSystem::NodePtr node)
      : writer_(owner, node),
        owner_(owner),
        directory_(std::move(directory)),
        name_(std::move(name)),
        node_(std::move(node)) {}
  ~FakeTemporaryFile() override {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    if (named_) return;
    auto it = owner_.files_.find(owner_.pathOf(directory_) + name_);
    // Erases the entry only while it still holds this copy, so a file that someone else put under
    // the name survives.
    if (it != owner_.files_.end() && it->second == node_) owner_.files_.erase(it);
  }

  platform::WriteResult write(const void* data, int32_t count) override {
    return writer_.write(data, count);
  }
  platform::WriteResult writeAt(int64_t offset, const void* data, int32_t count) override {
    return writer_.writeAt(offset, data, count);
  }
  int flushToStableStorage() override { return writer_.flushToStableStorage(); }
  FakeOutputFile& writer() { return writer_; }
  void close() override { writer_.close(); }
  platform::FileIdentity identity() const override { return {kFakeVolume, node_->inode}; }
  int carryAttributes() override { return owner_.faultFor(FakeOperation::kAttributes); }
  int dropPrivileges() override { return 0; }  // the fake carries no rights

  int moveTo(platform::Directory& directory, const std::string& name) override {
    const int fault = owner_.before(FakeOperation::kMove, temporaryPath());
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    if (fault != 0) return fault;
    if (int code = owner_.faultFor(FakeOperation::kMove)) return code;
    if (!stillNamed()) return platform::kNotTheCopyCode;
    // The reference cast throws std::bad_cast for a directory that does not come from this fake.
    const std::string target = dynamic_cast<FakeDirectory&>(directory).path() + name;
    // As Windows does: no file that a reader holds is renamed over.
    auto it = owner_.files_.find(target);
    if (it != owner_.files_.end() && it->second->openReaders > 0) return EBUSY;
    return rename(target);
  }

  // The checks run in a fixed order: a changed target first, then planned faults, then open
  // readers, then the temporary name, and only after these the rename. A changed target is
  // therefore reported even when a fault was planned. The lock comes by value, so it stays held
  // until the replacement is done.
  platform::ReplaceOutcome replace(const std::string& name, const platform::FileState& expected,
                                   std::unique_ptr<platform::RewriteLock>,
                                   int& errorCode) override {
    const int fault = owner_.before(FakeOperation::kReplace, temporaryPath());
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    const std::string target = owner_.pathOf(directory_) + name;
    auto it = owner_.files_.find(target);
    const FakeFileSystem::NodePtr file =
        it == owner_.files_.end() ? nullptr : owner_.resolved(it->second);
    // A link at the name is replaced by the copy itself, as a rename replaces it.
    if (!file || !platform::unchangedSince(owner_.stateOf(*file), expected)) {
      return platform::ReplaceOutcome::kFileChanged;
    }
    // A fault from before() ends the test early, so faultFor is not asked and errorCode has to be
    // set in the branch. Otherwise the assignment leaves the code of faultFor in it, 0 if there is
    // none.
    if (fault != 0 || (errorCode = owner_.faultFor(FakeOperation::kReplace)) != 0) {
      if (fault != 0) errorCode = fault;
      return platform::ReplaceOutcome::kRefused;
    }
    // As Windows does: a file that any reader still holds is not replaced (a link at the
    // name is replaced, never its target).
    if (it->second->openReaders > 0) {
      errorCode = EBUSY;
      return platform::ReplaceOutcome::kRefused;
    }
    if (!stillNamed()) return platform::ReplaceOutcome::kNotTheCopy;
    errorCode = rename(target);
    return errorCode == 0 ? platform::ReplaceOutcome::kReplaced
                          : platform::ReplaceOutcome::kRefused;
  }

 private:
  std::string temporaryPath() const {
    std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
    return owner_.pathOf(directory_) + name_;
  }
  // As a real one does, the fake looks at what the temporary name holds before the rename:
  // another process may have swapped it.
  bool stillNamed() {
    auto it = owner_.files_.find(owner_.pathOf(directory_) + name_);
    if (it != owner_.files_.end() && it->second == node_) return true;
    named_ = true;  // the name is another's now: never removed
    return false;
  }
  // Puts the node under the target and takes the old name away, all under the caller's lock, so no
  // other thread sees both names or neither. A file that was at the target loses this path, but
  // handles that are open on it keep its node.
  int rename(const std::string& target) {
    const std::string from = owner_.pathOf(directory_) + name_;
    if (owner_.files_.count(target + "/")) return EISDIR;
    owner_.files_[target] = node_;
    owner_.files_.erase(from);
    // From here on the destructor leaves the file alone.
    named_ = true;
    return 0;
  }

  // Has to be declared before node_: members are initialized in this order, and the constructor
  // copies the node into the writer before it moves it into node_.
  FakeOutputFile writer_;
  FakeFileSystem& owner_;
  FakeFileSystem::NodePtr directory_;
  std::string name_;
  FakeFileSystem::NodePtr node_;
  // True once the destructor has nothing to remove, because the copy was renamed or its name was
  // taken over.
  bool named_ = false;
};

// Returns false, without an exception, whenever the content cannot be shared, a planned fault
// included, and leaves the output untouched then.
bool FakeInputFile::cloneTo(platform::OutputFile& output, int64_t expectedSize) {
  std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
  if (!owner_.sharesStorage || owner_.faultFor(FakeOperation::kClone) != 0) return false;
  FakeOutputFile* writer = dynamic_cast<FakeOutputFile*>(&output);
  // A temporary copy is no FakeOutputFile, so the cast above gives null for it and its inner
  // writer is used.
  if (auto* temporary = dynamic_cast<FakeTemporaryFile*>(&output)) writer = &temporary->writer();
  // Compares the stored content, so a file whose size has changed is refused, and so is a sparse
  // file with a size above 0, since its content is empty.
  if (writer == nullptr || static_cast<int64_t>(node_->content.size()) != expectedSize) {
    return false;
  }
  writer->node().content = node_->content;
  ++writer->node().version;
  // Neither bytesWritten nor outputSpace changes: a clone costs no space, and tests can tell it
  // from a copy.
  ++owner_.clones;
  return true;
}

std::unique_ptr<platform::TemporaryFile> FakeDirectory::createTemporary(const platform::FileState&,
                                                                        platform::InputFile*,
                                                                        platform::CopyPurpose) {
  // The hook gets the directory's path, since no name has been chosen yet.
  const int fault = owner_.before(FakeOperation::kCreate, path());
  std::lock_guard<std::recursive_mutex> lock(owner_.mutex_);
  const std::string directory = path();
  if (fault != 0) throw platform::IoError(fault);
  if (int code = owner_.faultFor(FakeOperation::kCreate)) throw platform::IoError(code);
  if (directory.empty()) throw platform::IoError(ENOENT);
  FakeFileSystem::NodePtr node;
  const std::string name = platform::createUnderFreshName(
      [&](const std::string& candidate) {
        // Looking up the candidate creates an empty slot for a free name; the code below fills it
        // in either case, so no null node stays in the map.
        auto& slot = owner_.files_[directory + candidate];
        // With takenTemporaryNames at 2, the first two free candidates are filled with a foreign
        // file and refused, and the copy gets the next free one.
        if (owner_.takenTemporaryNames > 0 && !slot) {
          --owner_.takenTemporaryNames;
          slot = owner_.newNode("planted", 0, false);
        }
        if (slot) return false;
        slot = node = owner_.newNode("", 0, false);
        return true;
      },
      EEXIST);
  return std::make_unique<FakeTemporaryFile>(owner_, node_, name, node);
}

// The root has to exist from the start, because the loop that adds missing parents stops before
// it.
FakeFileSystem::FakeFileSystem() { files_["/"] = newNode("", platform::kDirectory, true); }

FakeFileSystem::NodePtr FakeFileSystem::newNode(std::string content, uint32_t attributes,
                                                bool isDirectory) {
  auto node = std::make_shared<Node>();
  node->content = std::move(content);
  node->attributes = attributes;
  node->isDirectory = isDirectory;
  // Numbers are handed out once and not reused, so a file that replaces another under the same
  // path has a different identity.
  node->inode = nextInode_++;
  return node;
}

// Searches the whole map. A node under several paths gives the first one met, so a directory
// opened through a bind mount may report the path of its target; a node that is gone gives "".
std::string FakeFileSystem::pathOf(const NodePtr& node) const {
  for (const auto& [path, candidate] : files_) {
    if (candidate == node) return path;
  }
  return "";
}

platform::FileState FakeFileSystem::stateOf(const Node& node) const {
  platform::FileState state;
  state.identity = {kFakeVolume, node.inode};
  state.size = node.size();
  state.lastWriteTime = node.version;
  state.permissions = 0644;
  state.links = 0;
  // Counts the paths that hold this node: 2 for a file with one extra hard link, 0 for one that
  // was removed while open. A symbolic link has a node of its own and does not count.
  for (const auto& [path, candidate] : files_) state.links += candidate.get() == &node;
  return state;
}

// Follows one link only: a target that is missing or is itself a link gives null. A link without a
// stored target is returned as it is, so callers have to test isLink.
FakeFileSystem::NodePtr FakeFileSystem::resolved(const NodePtr& node) const {
  if (!node->isLink || node->linkTarget.empty()) return node;
  const auto it = files_.find(node->linkTarget);
  return it == files_.end() || it->second->isLink ? nullptr : it->second;
}

void FakeFileSystem::countDirectoryOpen() {
  if (++directoryOpens > kDirectoryOpenLimit) {
    // Thrown as a plain runtime_error, so a walk that goes round in circles ends with a message
    // instead of hanging the test.
    throw std::runtime_error("the fake file system: more than " +
                             std::to_string(kDirectoryOpenLimit) +
                             " directories opened; does the walk loop?");
  }
}

void FakeFileSystem::addDirectory(const std::string& path, uint32_t attributes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = path.back() == '/' ? path : path + "/";
  // Climbs from the directory to the root and adds what is missing: for "/a/b/c/", first "/a/b/"
  // and then "/a/".
  for (std::string p = parentOf(dir); p.size() > 1; p = parentOf(p)) {
    if (!files_.count(p)) files_[p] = newNode("", platform::kDirectory, true);
  }
  auto& slot = files_[dir];
  // An existing directory keeps its node, so its identity and open handles stay valid and only the
  // attributes change; a link under the name is replaced.
  if (slot && slot->isDirectory && !slot->isLink) {
    slot->attributes = attributes;
  } else {
    slot = newNode("", attributes, true);
  }
}

void FakeFileSystem::addDirectoryLink(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string dir = path.back() == '/' ? path : path + "/";
  // Adds the parent only if it is missing, because addDirectory would overwrite the attributes of
  // one that exists.
  if (parentOf(dir).size() > 1 && !files_.count(parentOf(dir))) addDirectory(parentOf(dir));
  auto node = newNode("", 0, false);
  // linkTarget stays empty, which is how resolved and list tell a link to a directory from a link
  // to a file.
  node->isLink = true;
  files_[dir] = node;
}

void FakeFileSystem::addBindMount(const std::string& path, const std::string& target) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  addDirectory(parentOf(path));
  // Shares only the directory's own node; its children stay under the target's path and are found
  // there through pathOf. The target has to exist and be written with its trailing "/", or at()
  // throws.
  files_[path.back() == '/' ? path : path + "/"] = files_.at(target);
}

void FakeFileSystem::addHardLink(const std::string& path, const std::string& target) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (parentOf(path).size() > 1 && !files_.count(parentOf(path))) addDirectory(parentOf(path));
  // Both names share content, attributes, version and open readers, so a write through one is seen
  // through the other.
  files_[path] = files_.at(target);
}

void FakeFileSystem::addFileLink(const std::string& path, const std::string& target) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (parentOf(path).size() > 1 && !files_.count(parentOf(path))) addDirectory(parentOf(path));
  auto node = newNode("", 0, false);
  node->isLink = true;
  // Stored unchecked and looked up when the link is used, so the target may be added later,
  // replaced or missing; it has to be spelled exactly like its key in files_.
  node->linkTarget = target;
  files_[path] = node;
}

void FakeFileSystem::addFile(const std::string& path, const std::string& content,
                             uint32_t attributes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string parent = parentOf(path);
  if (parent.size() > 1 && !files_.count(parent)) addDirectory(parent);
  // Adding a path again makes a new node with a new identity, while setContent changes the file in
  // place.
  files_[path] = newNode(content, attributes, false);
}

void FakeFileSystem::addSparseFile(const std::string& path, int64_t size,
                                   const std::map<int64_t, std::string>& pieces) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Takes the mutex a second time, which works because it is recursive. The node's content stays
  // empty; reads are served from pieces and zeros.
  addFile(path, "");
  Node& node = *files_.at(path);
  node.sparseSize = size;
  node.pieces = pieces;
}

// Moves every path that starts with from, so a directory needs its trailing "/": "/t/sub" would
// also take "/t/subway/". The nodes stay the same, so open handles follow.
void FakeFileSystem::move(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::map<std::string, NodePtr> moved;
  for (auto it = files_.begin(); it != files_.end();) {
    if (it->first.compare(0, from.size(), from) == 0) {
      // Collected apart and added after the loop, so that the loop does not meet the new names;
      // moving "/t/" to "/t/x/" would otherwise go on without end.
      moved[to + it->first.substr(from.size())] = it->second;
      it = files_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, node] : moved) files_[path] = node;
}

void FakeFileSystem::lockByAnotherRun(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Marks the inode, so the file counts as locked under its hard links too.
  lockedByAnotherRun_.insert(files_.at(path)->inode);
}

void FakeFileSystem::setContent(const std::string& path, const std::string& content) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Node& node = *files_.at(path);
  node.content = content;
  node.sparseSize = -1;
  node.pieces.clear();
  // The identity stays and only the version tells the old content from the new, even if both have
  // the same size.
  ++node.version;
}

std::string FakeFileSystem::content(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return files_.at(path)->content;
}

std::vector<std::string> FakeFileSystem::paths() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [path, node] : files_) result.push_back(path);
  return result;
}

platform::FileIdentity FakeFileSystem::identityOf(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return {kFakeVolume, files_.at(path)->inode};
}

// Reports a planned fault, a missing path and a link alike as nullptr, where openSubdirectory
// throws; only the limit on opened directories raises an exception here. An empty path becomes
// "/".
std::unique_ptr<platform::Directory> FakeFileSystem::openDirectory(const std::string& asGiven) {
  // The walk joins directories with the platform's separator; the fake speaks "/".
  std::string path = asGiven;
  std::replace(path.begin(), path.end(), platform::directorySeparator(), '/');
  if (path.empty() || path.back() != '/') path += '/';
  const int fault = before(FakeOperation::kOpenDirectory, path);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  countDirectoryOpen();
  if (fault != 0) return nullptr;
  auto it = files_.find(path);
  if (it == files_.end() || !it->second->isDirectory || it->second->isLink) return nullptr;
  return std::make_unique<FakeDirectory>(*this, it->second);
}

std::optional<platform::DirEntry> FakeFileSystem::lookupEntry(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = files_.find(name);
  if (it == files_.end()) it = files_.find(name + "/");
  if (it == files_.end()) return std::nullopt;
  return platform::DirEntry{nameOf(name), it->second->attributes, it->second->size(), 0};
}

std::unique_ptr<platform::InputFile> FakeFileSystem::openForReading(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (int code = faultFor(FakeOperation::kOpen)) throw platform::IoError(code);
  auto it = files_.find(name);
  if (it == files_.end()) {
    // Tells a directory named without its trailing "/" from a name that does not exist.
    throw platform::IoError(files_.count(name + "/") ? EISDIR : ENOENT);
  }
  if (it->second->isDirectory) throw platform::IoError(EISDIR);
  ++opens;
  return std::make_unique<FakeInputFile>(*this, it->second, name);
}

std::unique_ptr<platform::OutputFile> FakeFileSystem::createOutput(const std::string& name,
                                                                   const std::string&) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (int code = faultFor(FakeOperation::kCreate)) throw platform::IoError(code);
  auto node = newNode("", 0, false);
  // An existing file is not emptied but replaced by a new node, so readers of the old one keep its
  // bytes.
  files_[name] = node;
  return std::make_unique<FakeOutputFile>(*this, node);
}

}  // namespace testing_support
