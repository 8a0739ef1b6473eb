// The conversion of a compiled pattern into the encoding that the user chose.
#pragma once

#include <cstdint>
#include <string>

#include "qorvit/records/settings.h"

namespace qorvit {

/// Converts a compiled pattern whose joker positions already hold jokerByte.
/// Ascii: ANSI to OEM up to the first zero byte, mask unchanged. Ansi and Both: nothing.
/// Unicode: each byte becomes its UTF-16 code unit, low byte first, and the mask is widened
/// with it: a letter L becomes L followed by "S" for the high byte, while a joker position
/// becomes "??" with jokerByte in both bytes, so that the whole code unit matches anything.
void applyEncoding(Encoding encoding, std::string& pattern, std::string& mask, uint8_t jokerByte);

}  // namespace qorvit
