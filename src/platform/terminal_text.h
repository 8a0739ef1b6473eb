// Text between the program and the user's terminal. The program's own texts are
// Windows-1252 bytes, as on a German Windows; a POSIX terminal in a UTF-8 locale reads and
// writes UTF-8 instead. The user's bytes (typed strings, file names) are never guessed at:
// a line that holds both keeps them apart in a MixedText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// How the terminal encodes the characters beyond ASCII.
enum class TerminalEncoding : uint8_t {
  Windows1252,  ///< the program's bytes as they stand: Windows, and POSIX outside UTF-8
  Utf8,         ///< a POSIX terminal in a UTF-8 locale
};

/// The terminal's encoding, read from the locale once, at the first call (POSIX:
/// setlocale(LC_CTYPE, "") and nl_langinfo(CODESET)); always Windows1252 on Windows.
TerminalEncoding terminalEncoding();

/// The Unicode code point of a Windows-1252 byte; the five bytes that 1252 leaves
/// undefined (81, 8D, 8F, 90, 9D) keep their own values, as Windows maps them.
uint16_t windows1252ToUnicode(uint8_t byte);

/// Windows-1252 text in UTF-8.
std::string windows1252ToUtf8(std::string_view text);

/// The result of utf8ToWindows1252.
struct Windows1252Text {
  std::string text;
  /// The first character that Windows-1252 cannot hold, as typed (its UTF-8 bytes), and
  /// its code point; empty and 0 when every character could be converted.
  std::string unmappable;
  uint32_t unmappableCodePoint = 0;
  std::size_t unmappableAt = 0;  ///< its byte offset in the UTF-8 text
};

/// UTF-8 text in Windows-1252. Bytes that do not form valid UTF-8 (a stray continuation
/// byte, a cut or overlong sequence, a surrogate) pass as they are.
Windows1252Text utf8ToWindows1252(std::string_view text);

/// True when the bytes are valid UTF-8: no stray continuation byte, no cut, overlong or
/// surrogate sequence, nothing beyond U+10FFFF (what a JSON reader takes).
bool isValidUtf8(std::string_view text);

/// The user's bytes as a terminal may be shown them: the control characters escaped (the
/// C0 controls as "\n", "\r", "\t" or "\xHH", DEL as "\x7F", and the C1 controls in
/// their UTF-8 form as "\xC2\x9B"), so that a file's name can neither move the cursor,
/// recolour the screen nor split its report line. Every other byte stays as it is.
std::string controlBytesEscaped(std::string_view bytes);

/// A line of the program's own Windows-1252 text with the user's bytes put in, each piece
/// marked, so that only the program's part is converted for the terminal.
class MixedText {
 public:
  struct Piece {
    bool ownText = true;  ///< the program's own text; false: the user's bytes
    std::string content;
  };

  MixedText() = default;
  /// A line that is the program's own text alone.
  explicit MixedText(std::string_view ownText) { text(ownText); }

  /// Appends the program's own text.
  MixedText& text(std::string_view ownText);
  /// Appends the user's bytes, shown as they are.
  MixedText& bytes(std::string_view userBytes);
  /// Appends every piece of another line.
  MixedText& append(const MixedText& other);

  const std::vector<Piece>& pieces() const { return pieces_; }
  bool empty() const { return pieces_.empty(); }
  /// Every piece as it stands, one after the other.
  std::string flat() const;
  /// As the terminal shows it: the own pieces converted to UTF-8 for a UTF-8 terminal.
  std::string forTerminal(TerminalEncoding encoding) const;
  /// The same line with the user's pieces' control bytes escaped (controlBytesEscaped).
  MixedText withControlBytesEscaped() const;

 private:
  std::vector<Piece> pieces_;
};

}  // namespace platform
