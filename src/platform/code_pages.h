// The conversions of the user's Windows-1252 (ANSI) text that the encodings need: to the
// OEM code page, to UTF-16, and a file name for the console.
#pragma once

#include <string>

namespace platform {

/// Converts text in place from the ANSI code page to the OEM code page, up to its first
/// zero byte (CharToOemA); bytes after a zero byte stay as they are.
void charToOem(std::string& text);

/// The UTF-16 form of ANSI text, low byte first, two bytes per input byte.
std::string ansiToUtf16(const std::string& text);

/// A file name as it is shown on the console.
std::string fileNameForConsole(const std::string& name);

/// A file name in UTF-8, for output that is Unicode whatever the console speaks (JSON):
/// Windows converts it from the ANSI code page; POSIX gives the bytes as they stand, which
/// are UTF-8 where they are valid UTF-8 at all.
std::string fileNameInUtf8(const std::string& name);

}  // namespace platform
