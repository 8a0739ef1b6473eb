// Reading the command line into Settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qorvit/settings.h"

namespace qorvit {

/// Fills settings from the arguments (the program's own name not among them); every
/// argument after "--" is a path. Ends the
/// run through showUsage at the first option that matches no key or a malformed
/// hexadecimal joker; raises EConvertError for a bad "M=" value.
void parseCommandLine(const std::vector<std::string>& arguments, Settings& settings);

/// Interprets one option text (the argument without its leader).
void applyOption(const std::string& option, Settings& settings);

/// True when the option text begins with the key, letters a to z compared as upper case.
bool optionStartsWith(const std::string& key, const std::string& option);

/// One byte from a text of one or two hexadecimal digits; showUsage when it is none.
uint8_t hexByte(const std::string& text, const Settings& settings);

/// The run time's integer syntax: blanks, then a signed decimal within 32 bits, or "$",
/// "x", "X", "0x", "0X" and at most 8 hexadecimal digits as a 32-bit pattern; nothing
/// may follow. Raises EConvertError otherwise.
int32_t readInteger(const std::string& text);

/// Longest option text that an argument yields; longer ones are cut.
constexpr std::size_t kMaxOptionLength = 255;

}  // namespace qorvit
