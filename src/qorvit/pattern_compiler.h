// The pattern language: the old and new strings compiled from their escapes into bytes
// and a mask of letters.
#pragma once

#include <string>

#include "qorvit/settings.h"

namespace qorvit {

/// Compiles text in place. Mode 'o' compiles the old string into patterns.oldMask and
/// sets patterns.jokerByte; mode 'n' compiles the new string into patterns.newMask, may
/// copy bytes of the compiled old string and may set settings.needsComposition. Ends the
/// run through showUsage or fatalMessage when the text cannot be compiled.
void compilePattern(char mode, std::string& text, std::string& mask, Settings& settings,
                    CompiledPatterns& patterns);

/// A text converted from the ANSI to the OEM code page for the console, same length.
std::string toOemDisplay(const std::string& text);

}  // namespace qorvit
