// Reading the command line into Settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal_text.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// The settings that the arguments give (the program's own name not among them), every
/// option value whole; every argument after "--" is a path. Ends the run through showUsage,
/// with the line that names the fault, at the first option that matches no key or a
/// malformed hexadecimal joker; raises EConvertError for a bad "M=" value. "--help" ends it
/// with the usage text and exit code 0 (UsageExit), "--version" with VersionExit;
/// "--threads=N" sets the thread count (the usage text with the fault when N is no count);
/// "--dry-run", "--json", "--quiet", "--hits-only" and "--summary" set theirs. An option
/// word longer than the flag it is taken as leaves a notice in Settings::notices.
Settings parseCommandLine(const std::vector<std::string>& arguments);

/// Interprets one option text (the argument without its leader). Returns the flag key it
/// was taken as ("P", "WIDE"), nothing for a key with a value.
const char* applyOption(const std::string& option, Settings& settings);

/// True when the option text begins with the key, letters a to z compared as upper case.
bool optionStartsWith(const std::string& key, const std::string& option);

/// The run time's integer syntax: blanks, then a signed decimal within 32 bits, or "$",
/// "x", "X", "0x", "0X" and at most 8 hexadecimal digits as a 32-bit pattern; nothing
/// may follow. Raises EConvertError otherwise.
int32_t readInteger(const std::string& text);

}  // namespace qorvit
