#include "qorvit/pattern_compiler.h"

#include "platform/platform.h"

namespace qorvit {

// Placeholder until the escape language lands: every byte is plain.
void compilePattern(char mode, std::string& text, std::string& mask, Settings& settings,
                    CompiledPatterns& patterns) {
  mask.assign(text.size(), 'S');
  if (mode == 'o') patterns.jokerByte = settings.jokerChar;
}

std::string toOemDisplay(const std::string& text) { return platform::fileNameForConsole(text); }

}  // namespace qorvit
