// A directory held open for as long as the run works in it, and the temporary copies made
// in it. Everything the run does in one directory goes through one Directory: listing it,
// opening its files, creating a copy, giving the copy its name, descending into a
// subdirectory. The handle stays with the directory it was opened on: a directory that is
// renamed, or replaced by a link, after it was opened is never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_system.h"

namespace platform {

/// A file as it was at one moment: which file, how long, when last written, and (POSIX)
/// the permission bits and owner that a copy made from it takes.
struct FileState {
  FileIdentity identity;
  int64_t size = 0;
  int64_t lastWriteTime = 0;  ///< in the platform's finest unit
  uint32_t permissions = 0;   ///< POSIX: st_mode & 07777
  int64_t owner = -1;         ///< POSIX: the user id; -1 where there is none
  int64_t group = -1;         ///< POSIX: the group id; -1 where there is none
  int64_t links = 1;          ///< the names the file has (hard links): st_nlink, nNumberOfLinks
};

/// True when a file is still the file that was read: the same identity, size and last
/// write time.
inline bool unchangedSince(const FileState& now, const FileState& then) {
  return now.identity == then.identity && now.size == then.size &&
         now.lastWriteTime == then.lastWriteTime;
}

/// A file of a directory, opened for reading, and its state at the open.
struct OpenedFile {
  std::unique_ptr<InputFile> file;
  FileState state;
};

class Directory;

/// How the replacement of a searched file by its copy ended.
enum class ReplaceOutcome {
  kReplaced,     ///< the copy has the searched file's name
  kFileChanged,  ///< the name no longer stands for the file that was read; nothing done
  kRefused,      ///< the platform refused the rename; the copy is still temporary
  /// The copy's temporary name no longer led to the copy (another process renamed it away
  /// and may have put a file of its own there): found before the rename, nothing is done;
  /// found right after it, the searched file's name holds that other file. Either way the
  /// copy did not take the searched file's place.
  kNotTheCopy,
};

/// TemporaryFile::moveTo's answer when the temporary name no longer led to the copy (as
/// ReplaceOutcome::kNotTheCopy says).
constexpr int kNotTheCopyCode = -1;

/// What a copy takes of the file it was made from, so that nobody may read or run the
/// copy who could not read or run the file.
enum class CopyPurpose {
  /// A copy under a name of its own (-N): the permission bits without the set-user-ID
  /// and set-group-ID bits, the access ACL, and, as root, the owner and group (a refusal
  /// there is ignored). Never file capabilities.
  kCopy,
  /// The searched file's replacement (-P): everything the file was, so that nobody gains
  /// or loses access by the patch. POSIX: its owner and group, every permission bit, the
  /// ACLs and every extended attribute the process may read (file capabilities
  /// included); Windows: the security descriptor, attributes and alternate data streams,
  /// which the replace carries over.
  kReplacement,
};

/// A new file, made under a fresh temporary name that nothing else had, to become a copy.
/// It is written front to back and then given its name in one step; a temporary file that
/// never got its name is removed when it is destroyed (and, on an interrupt, by the
/// process's interrupt handling). It must not outlive the Directory it was made in.
class TemporaryFile : public OutputFile {
 public:
  /// The identity of the new file; it keeps it when it is moved to its name.
  virtual FileIdentity identity() const = 0;

  /// After the last write: gives the copy what it takes of the file it was made from
  /// (createTemporary's purpose). Until then the copy is its creator's alone, readable by
  /// nobody else; the attributes that a write clears (set-ID bits, file capabilities) come
  /// last. Returns 0, or the platform's code of the first thing that could not be
  /// carried (also when it could not be read from the file): the copy must then not
  /// take any name.
  virtual int carryAttributes() = 0;

  /// Gives the closed file the name in directory, in one step. Whatever stood under that
  /// name is replaced as a name: a link, a device or another file behind it is never
  /// written. Returns 0, or the platform's error code (the file stays temporary), or
  /// kNotTheCopyCode when the temporary name no longer led to this file, before the
  /// rename (nothing done) or right after it (the name then holds that other file).
  virtual int moveTo(Directory& directory, const std::string& name) = 0;

  /// Patch mode: the closed copy, already on stable storage, takes the place of name in
  /// the directory it was made in, provided that name still stands for the file that was
  /// read, unchanged since expected. The lock on that file is released on the way (when
  /// the platform cannot replace a file it holds open, before the rename; otherwise after
  /// it). Right after the rename the name must lead to this very file (kNotTheCopy
  /// otherwise). On kReplaced the directory entry is flushed too (a failure there is
  /// ignored); on kRefused errorCode holds the platform's code.
  virtual ReplaceOutcome replace(const std::string& name, const FileState& expected,
                                 std::unique_ptr<RewriteLock> lock, int& errorCode) = 0;

  /// For a closed replacement that is kept under a name of its own instead of taking its
  /// file's place (replace refused): takes back what lets it run with more rights than
  /// its runner (POSIX: the set-user-ID and set-group-ID bits, file capabilities), so that
  /// no new privileged program is left beside the file. Everything else it carries stays.
  /// Returns 0, or the platform's code or kNotTheCopyCode: the copy must then not take
  /// any name.
  virtual int dropPrivileges() = 0;
};

class Directory {
 public:
  virtual ~Directory() = default;

  /// Which directory this is.
  virtual FileIdentity identity() const = 0;

  /// Every entry whose name matches the mask (wildcards "*" and "?") and that the
  /// attribute set admits, sorted by name in byte order. Entries with the hidden, system,
  /// volume-label or directory bit are delivered only when the set holds that bit. A list
  /// is a snapshot: files that the run creates in the directory afterwards are not in it.
  /// (POSIX reads the names once, at the first list, and answers every list from them.)
  virtual std::vector<DirEntry> list(const std::string& mask, uint32_t attributeSet) = 0;

  /// Opens a file of this directory for reading; raises IoError when that is refused.
  /// Anything but a regular file is refused. POSIX follows a symbolic link to a file (a
  /// linked file is searched); Windows refuses a link (a name-surrogate reparse point).
  virtual OpenedFile openFile(const std::string& name) = 0;

  /// The state of the file that a name of this directory stands for, links followed;
  /// nothing when there is none.
  virtual std::optional<FileState> stateOf(const std::string& name) = 0;

  /// Opens a subdirectory, never through a link. Raises IoError when that is refused.
  virtual std::unique_ptr<Directory> openSubdirectory(const std::string& name) = 0;

  /// A new, empty file under a fresh temporary name in this directory, created so that it
  /// cannot be any file or link that existed before, readable by its creator only. It is
  /// to become a copy of source (the open file it is made from, as it was at model) for
  /// purpose: what it takes of source is read now and given to it by carryAttributes. A
  /// null source carries nothing but model's permission bits and owner (a replacement
  /// then cannot be completed). Raises IoError when the creation is refused.
  virtual std::unique_ptr<TemporaryFile> createTemporary(const FileState& model, InputFile* source,
                                                         CopyPurpose purpose) = 0;

  /// The platform's error code that createTemporary would meet here, as far as it can be
  /// told without creating anything (POSIX: the directory's permissions for this process
  /// and a read-only mount); 0 when nothing tells against it. A dry run asks this.
  virtual int refusesNewFiles() { return 0; }
};

}  // namespace platform
