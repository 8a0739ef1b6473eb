// The pattern language: the old and new strings compiled from their escapes into bytes
// and a mask of letters, the joker byte chosen, the encoding applied.
#pragma once

#include <string>

#include "platform/terminal_text.h"
#include "qorvit/pattern/compiled_patterns.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// The old and new strings of settings compiled from their escapes, in the encoding that
/// settings name. The old string is compiled first: the new one may copy its bytes. The
/// strings are read in the terminal's encoding first (typedStrings); Windows1252 takes
/// them as they stand. Ends the run through showUsage or fatalMessage when a string
/// cannot be compiled.
CompiledPatterns compilePatterns(
    const Settings& settings,
    platform::TerminalEncoding terminal = platform::TerminalEncoding::Windows1252);

}  // namespace qorvit
