// Files as the run reads and writes them: directory entries, files open for reading and
// for writing, and the file system that opens them by name. FileSystem is abstract so that
// tests can put a fake in its place; the process uses realFileSystem(). The run itself
// opens the files it searches through a Directory (platform/directory.h).
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/errors.h"

namespace platform {

/// Attribute bits of a directory entry.
enum Attribute : uint32_t {
  kReadOnly = 1,
  kHidden = 2,
  kSystem = 4,
  kVolumeLabel = 8,
  kDirectory = 16,
  kArchive = 32,
};

/// A directory entry. The name and the hidden, system, volume-label and directory bits are
/// always there; a directory listing may leave the read-only bit unset and the size at -1
/// where the platform cannot tell them without a status call per entry.
struct DirEntry {
  std::string name;  ///< without the directory
  uint32_t attributes = 0;
  int64_t size = 0;
  int64_t lastWriteTime = 0;
};

class OutputFile;

/// An advisory lock that keeps two Qorvit runs from rewriting one file at the same time.
/// It outlives the reader it was made from; destroying it releases it.
class RewriteLock {
 public:
  virtual ~RewriteLock() = default;
  /// Takes the lock without waiting. False when another holder has it. Where the file
  /// system cannot lock the file at all, nothing is taken and the answer is true.
  virtual bool tryAcquire() = 0;
};

/// A file open for reading, shared for reading, writing and (Windows) deleting with other
/// processes: a reader never keeps a patch from taking the file's place. It keeps
/// no position and no buffer: every read names its offset and goes into memory the caller
/// gives, so that any number of readers of one file never disturb each other (buffering is
/// the reader's own business, tfile::Tfile's). Every operation raises IoError when the
/// platform refuses it.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// The file's size now, in bytes: every call asks the system. The size at the open comes
  /// with the open itself (OpenedFile::state, FileSystem::EntryAndFile).
  virtual int64_t size() = 0;
  /// Reads up to count bytes at offset into buffer (at least count bytes long). Returns how
  /// many came: fewer than count only where the file ends, 0 at or beyond its end. A
  /// negative offset is refused.
  virtual int32_t readBlockAt(int64_t offset, void* buffer, int32_t count) = 0;
  /// Closes the file; a read afterwards is refused, also when the close raised (the
  /// handle is gone either way).
  virtual void close() = 0;

  /// The largest piece that the default copyBytesTo holds in memory at once.
  static constexpr int32_t kCopyChunk = 1 << 20;
  /// Appends count bytes of this file from offset to the output's current position.
  /// Returns how many bytes were copied: fewer than count only when this file ended first.
  /// Raises IoError when reading fails (a negative offset among the causes), and when the
  /// output takes fewer bytes than it was given (with the write's error code). A hole of
  /// the file (dataFrom) of at least kHoleWorthKeeping bytes within the range stays a hole
  /// in the output (OutputFile::leaveHole), so that a sparse file's copy is as sparse;
  /// the rest goes through copyBytesTo.
  int64_t copyTo(int64_t offset, int64_t count, OutputFile& output);

  /// Where a sparse file's data lies. A hole is a stretch that holds no storage and reads
  /// as zero bytes; a copy written front to back (copyTo, or a copy that reads, patches
  /// and writes blocks itself) may leave [offset, dataFrom(offset)) unwritten with
  /// OutputFile::leaveHole instead of writing its zeros, and needs to look again only at
  /// holeFrom(offset). Answers describe the file as it is at the call: a file written
  /// meanwhile may hold data where a hole was (the bytes read are what counts, as ever).
  /// dataFrom: the first offset at or after offset that holds data; the file's end when
  /// only a hole follows (an offset at or beyond the end is answered with itself).
  /// holeFrom: the first offset at or after offset that lies in a hole, the file's end
  /// counting as one. Where the platform or file system cannot tell, and in the defaults,
  /// there are no holes: dataFrom answers offset, holeFrom the largest offset there is.
  virtual int64_t dataFrom(int64_t offset) { return offset; }
  virtual int64_t holeFrom(int64_t offset) {
    (void)offset;
    return INT64_MAX;
  }
  /// The shortest hole that copyTo keeps: shorter ones cost more to look up than to write.
  static constexpr int64_t kHoleWorthKeeping = int64_t{64} << 10;

  /// Makes output, which must still be empty, a copy of this whole file that shares the
  /// file system's storage with it (a clone: nothing is copied until one of the two is
  /// written), so that only the bytes that change need writing (OutputFile::writeAt).
  /// True when output then holds the file's expectedSize bytes. False, with output empty
  /// again, where the platform or the file system shares no storage (another file system,
  /// one without clones) or the file no longer has expectedSize bytes; the caller then
  /// copies. Raises IoError only when output cannot be emptied again. The default: false.
  virtual bool cloneTo(OutputFile& output, int64_t expectedSize) {
    (void)output;
    (void)expectedSize;
    return false;
  }

  /// A second handle of the very same file, for a reader on another thread; it stays valid
  /// when this one is closed. Windows opens the file anew for it (ReOpenFile), since reads
  /// through one open file are served there one at a time. Nothing where the platform has
  /// none (the default).
  virtual std::unique_ptr<InputFile> duplicate() { return nullptr; }

  /// The platform's own open file behind one that watches it (a progress count, say): the
  /// file a copy takes its owner, permissions and attributes from.
  virtual InputFile& platformFile() { return *this; }

  /// A lock on this open file for a rewrite of it, not yet taken. Nothing where the
  /// platform cannot lock (the default).
  virtual std::unique_ptr<RewriteLock> rewriteLock() { return nullptr; }

 protected:
  /// copyTo's copy of a stretch that is all data (or whose holes were not worth keeping),
  /// with copyTo's result and errors. The default copies through readBlockAt and the
  /// output's write in pieces of at most kCopyChunk bytes; a platform may do better.
  virtual int64_t copyBytesTo(int64_t offset, int64_t count, OutputFile& output);
};

struct WriteResult {
  int32_t written = 0;  ///< bytes the file took
  int errorCode = 0;    ///< 0, or the platform's code of the failure
};

/// A file created for writing, written front to back.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Writes the bytes; reports a failure instead of raising it.
  virtual WriteResult write(const void* data, int32_t count) = 0;
  /// Writes the bytes over those at offset, which the file holds already (a clone's),
  /// without moving the position; reports a failure instead of raising it. Only a clone
  /// is written this way: the default, for outputs that are never cloned, fails (EINVAL).
  virtual WriteResult writeAt(int64_t offset, const void* data, int32_t count) {
    (void)offset;
    (void)data;
    (void)count;
    return {0, EINVAL};
  }
  /// Leaves the next count bytes unwritten, as a hole where the file system has holes
  /// (they read as zero bytes), and moves the position behind them: the file is then at
  /// least that long. For a copy written front to back (InputFile::dataFrom). Returns 0
  /// or the platform's error code. The default writes zero bytes.
  virtual int leaveHole(int64_t count);
  /// Puts what was written on stable storage; returns the platform's error code or 0.
  virtual int flushToStableStorage() = 0;
  /// Raises IoError when the platform refuses to close the file.
  virtual void close() = 0;
};

class Directory;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens a directory by its path (links in the path are followed: it is the path the
  /// user named). Nothing when there is no such directory or it cannot be opened.
  virtual std::unique_ptr<Directory> openDirectory(const std::string& path) = 0;

  /// The directory entry of one file by its full name, or nothing when there is none.
  virtual std::optional<DirEntry> lookupEntry(const std::string& name) = 0;

  /// Opens an existing file for reading by its full name. Raises IoError when that is
  /// refused; anything but a regular file is refused. The run opens the files it searches
  /// through their Directory instead.
  virtual std::unique_ptr<InputFile> openForReading(const std::string& name) = 0;

  /// The directory look-up and the open of a file by its full name, in one step where the
  /// platform can do that more cheaply. The entry is empty when there is none; the file is
  /// empty when the open was refused. When there is a file, entry->size is its size at the
  /// open. Raises nothing. The default does lookupEntry, then openForReading and size.
  struct EntryAndFile {
    std::optional<DirEntry> entry;
    std::unique_ptr<InputFile> file;
  };
  virtual EntryAndFile lookupAndOpen(const std::string& name);

  /// Creates (or empties) a plain file for writing by its full name, with the permissions
  /// of modelName, for tools and tests (POSIX: a symbolic link at the name is not
  /// followed). The run never writes through this: its copies are made by
  /// Directory::createTemporary.
  /// Raises IoError when that is refused.
  virtual std::unique_ptr<OutputFile> createOutput(const std::string& name,
                                                   const std::string& modelName) = 0;
};

FileSystem& realFileSystem();

}  // namespace platform
