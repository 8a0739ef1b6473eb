// The hexadecimal escapes that the strings and the joker option are written in, and the
// fault line that names a malformed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal_text.h"

namespace qorvit {

/// The value of one hexadecimal digit (either case), -1 for any other character.
int hexDigitValue(char c);

/// One byte from a text of one or two hexadecimal digits; nothing when the text is none
/// (the caller then ends the run with the usage text).
std::optional<uint8_t> hexByte(const std::string& text);

/// The fault line of a malformed hexadecimal escape: the option ("-O="), the 1-based
/// position of its backslash in the value, and the escape as typed.
platform::MixedText malformedEscape(const char* option, std::size_t position,
                                    const std::string& escape);

}  // namespace qorvit
