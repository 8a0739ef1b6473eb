// The one interface between Qorvit and the operating system. Everything that differs
// between the Windows build and the POSIX build lives behind these declarations; each
// platform has one implementation folder (platform/win32, platform/posix), chosen by CMake.
// The file system and the console are abstract classes so that tests can put a fake in
// their place; the process uses realFileSystem() and realConsole().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_text.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Errors that the run does not handle. They end the run with the report
// "Exception <kind> in Modul <program> bei <place>." and exit code 1.

class RunError : public std::runtime_error {
 public:
  /// An error whose message is the program's own text alone.
  RunError(std::string kind, const std::string& message);
  /// An error whose message holds the user's bytes as well (a typed value, a system text).
  RunError(std::string kind, MixedText message);
  const std::string& kind() const { return kind_; }
  /// The message as the report shows it; what() holds the same bytes, unmarked.
  const MixedText& message() const { return message_; }
  /// Where the error arose, as the report shows it (eight hexadecimal digits).
  uint32_t place() const { return place_; }

 private:
  std::string kind_;
  MixedText message_;
  uint32_t place_;
};

/// A failed file or console operation: "E/A-Fehler N (system text)".
class IoError : public RunError {
 public:
  explicit IoError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

/// The system's own text for an error code (errno, GetLastError).
std::string systemErrorText(int code);

// ---------------------------------------------------------------------------------------
// Process arguments and paths.

/// The program's arguments (without its own name), split as the platform's rules say;
/// no argument is ever empty.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// The words of a whole Windows command line (GetCommandLineA), the program's own name
/// first: runs of characters at or below the blank separate words, double quotes group
/// blanks into a word and are removed, a pair of double quotes at the start of a word is
/// skipped. No word is ever empty. Platform-neutral, so that both builds test it.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

/// True when a (non-empty) argument is an option rather than a path: it begins with "-"
/// (POSIX), or with "-" or "/" (Windows).
bool isOptionLeader(const std::string& argument);

/// True when every positional argument is a path to walk (the shell expanded the mask),
/// false when only the first one is used.
bool walksEveryPositionalArgument();

/// The directory separator that paths are built with.
char directorySeparator();

/// True for the characters after which a path's file-name part begins.
bool isPathBoundary(char c);

/// True when a separator at the end of a root directory part must stay in that part
/// (Windows: a backslash right after a colon or another backslash).
bool separatorStaysInRoot(const std::string& path, std::size_t separatorIndex);

/// The absolute form of a path, or nothing when it exceeds the platform's path limit.
std::optional<std::string> fullPath(const std::string& path);

/// True when a path, with its terminating zero, is within the platform's path limit.
bool withinPathLimit(const std::string& path);

/// File names compare without regard to letter case (Windows) or exactly (POSIX).
bool fileNamesIgnoreCase();

/// The base name of the program's own file, for the unhandled-error report.
std::string programBaseName();

// ---------------------------------------------------------------------------------------
// Code pages.

/// Converts text in place from the ANSI code page to the OEM code page, up to its first
/// zero byte (CharToOemA); bytes after a zero byte stay as they are.
void charToOem(std::string& text);

/// The UTF-16 form of ANSI text, low byte first, two bytes per input byte.
std::string ansiToUtf16(const std::string& text);

/// A file name as it is shown on the console.
std::string fileNameForConsole(const std::string& name);

// ---------------------------------------------------------------------------------------
// The file system.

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

/// A file open for reading, shared for reading and writing with other processes.
/// Every operation raises IoError when the platform refuses it.
class InputFile {
 public:
  virtual ~InputFile() = default;
  virtual int64_t size() = 0;
  virtual void seek(int64_t offset) = 0;
  /// Reads up to count bytes at the current position; returns how many came (0 at the end).
  virtual int32_t read(void* buffer, int32_t count) = 0;
  virtual void close() = 0;

  /// Bytes that may be read (and are never meaningful) behind a view of readInPlace.
  static constexpr int32_t kViewSlack = 64;
  /// Like read, but may hand out the bytes where the platform already holds them instead
  /// of copying: returns a pointer to got bytes (fewer than count only at the end of the
  /// file), readable for kViewSlack bytes beyond them, valid until the next read,
  /// readInPlace, copyTo or close of this file. Returns nullptr when the platform has no
  /// such view for this request (the default); the caller then reads.
  virtual const uint8_t* readInPlace(int32_t count, int32_t& got) {
    (void)count;
    got = 0;
    return nullptr;
  }

  /// The largest piece that the default copyTo holds in memory at once.
  static constexpr int32_t kCopyChunk = 1 << 20;
  /// Appends count bytes of this file from offset to the output's current position and
  /// leaves this file's position behind the bytes copied. Returns how many bytes were
  /// copied: fewer than count only when this file ended first. Raises IoError when
  /// positioning or reading fails, and when the output takes fewer bytes than it was
  /// given (with the write's error code). The default copies through seek, read and the
  /// output's write in pieces of at most kCopyChunk bytes; a platform may do better.
  virtual int64_t copyTo(int64_t offset, int64_t count, OutputFile& output);

  /// A second reader of the very same open file, with its own position and buffer; it
  /// stays valid when this one is closed. Nothing where the platform has none (the default).
  virtual std::unique_ptr<InputFile> duplicate() { return nullptr; }

  /// A lock on this open file for a rewrite of it, not yet taken. Nothing where the
  /// platform cannot lock (the default).
  virtual std::unique_ptr<RewriteLock> rewriteLock() { return nullptr; }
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
  /// empty when the open was refused. Raises nothing. The default does lookupEntry, then
  /// openForReading.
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

// ---------------------------------------------------------------------------------------
// The console.

class Console {
 public:
  virtual ~Console() = default;
  /// Appends bytes to the current line as they are: file names, the typed strings.
  /// Raises IoError when the output fails.
  virtual void write(std::string_view bytes) = 0;
  /// Appends the program's own Windows-1252 text, in the terminal's encoding.
  virtual void writeText(std::string_view ownText) = 0;
  /// Appends a line that mixes both: each piece as write or writeText would.
  void write(const MixedText& line) {
    for (const auto& piece : line.pieces()) {
      if (piece.ownText) {
        writeText(piece.content);
      } else {
        write(piece.content);
      }
    }
  }
  /// Ends the current line with the platform's line end and shows it.
  virtual void endLine() = 0;
  /// Ends the current line when something stands on it already; at the start of a line,
  /// does nothing.
  virtual void endLineIfStarted() = 0;
  /// Shows everything written so far.
  virtual void flush() = 0;
  /// Writes one line on standard error, in the terminal's encoding, after what was
  /// written so far is shown. A failure of standard error itself is ignored: the line only
  /// adds to what standard output and the exit code tell.
  virtual void errorLine(const MixedText& line) = 0;
  /// Reads one character from standard input; -1 at the end of input.
  virtual int readCharacter() = 0;
  /// The modal warning box captioned "Warnung" with the program's own text (and the
  /// user's bytes in it, such as a file's name); returns when the user closed it.
  virtual void warningBox(const MixedText& text) = 0;
  /// True when a debugger is attached to the process.
  virtual bool debuggerAttached() = 0;
  /// How the user's terminal encodes text; the run converts the typed strings by it.
  virtual TerminalEncoding encoding() = 0;
};

Console& realConsole();

/// The platform's line end ("\r\n" on Windows, "\n" on POSIX).
const char* lineEnd();

}  // namespace platform
