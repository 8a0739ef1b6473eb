// The console: standard output, standard error and standard input as the run uses them,
// the warning box, and the platform's line end. Console is abstract so that tests can
// capture what the run writes; the process uses realConsole(), whose standard output is
// written a line at a time on a terminal and in batches elsewhere (buffered_console.h).
#pragma once

#include <string_view>
#include <vector>

#include "platform/file_identity.h"
#include "platform/terminal_text.h"

namespace platform {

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
  /// Ends the current line with the platform's line end. On a terminal the line is shown
  /// at once; elsewhere it may wait in a batch until flush. Raises IoError when a write
  /// of standard output fails.
  virtual void endLine() = 0;
  /// Ends the current line when something stands on it already; at the start of a line,
  /// does nothing.
  virtual void endLineIfStarted() = 0;
  /// Shows everything written so far. Raises IoError when standard output fails; what was
  /// held is dropped then.
  virtual void flush() = 0;
  /// True when standard output is a terminal, where the user watches the lines appear.
  virtual bool outputIsTerminal() = 0;
  /// The terminal's width in columns; 0 when standard output is no terminal or its width
  /// cannot be told.
  virtual int terminalColumns() { return 0; }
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
  /// The regular files that standard output and standard error write to (none for a
  /// terminal, a pipe, a device): the run never takes its own report for input.
  virtual std::vector<FileIdentity> outputFiles() { return {}; }
};

Console& realConsole();

/// The platform's line end ("\r\n" on Windows, "\n" on POSIX).
const char* lineEnd();

}  // namespace platform
