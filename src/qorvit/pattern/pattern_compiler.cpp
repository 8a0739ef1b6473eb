#include "qorvit/pattern/pattern_compiler.h"

#include <algorithm>
#include <optional>

#include "platform/code_pages.h"
#include "qorvit/pattern/escapes.h"
#include "qorvit/pattern/joker_byte.h"
#include "qorvit/pattern/pattern_encoding.h"
#include "qorvit/pattern/typed_text.h"
#include "qorvit/records/process_exit.h"

namespace qorvit {

namespace {

// The letter of a copy-through position; it never outlives the compilation.
constexpr char kCopyThrough = '*';

int addendWidth(char letter, int currentWidth) {
  switch (letter) {
    case 'b':
      return 1;
    case 'w':
      return 2;
    case 'l':
      return 4;
    case 'q':
      return 8;
    default:
      return currentWidth;
  }
}

// The 1-based position of a byte of the typed text as a user counts it: in characters,
// which are bytes unless the text is UTF-8 (then its continuation bytes do not count).
std::size_t typedPosition(const std::string& typed, std::size_t index, bool utf8) {
  if (!utf8) return index + 1;
  std::size_t characters = 1;
  for (std::size_t k = 0; k < index && k < typed.size(); ++k) {
    if ((static_cast<uint8_t>(typed[k]) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

// Resolves the escapes in place and writes one mask letter per byte. Returns whether any
// letter other than "S" (or a marker with such a letter) occurred.
bool resolveEscapes(char mode, std::string& text, std::string& mask, const Settings& settings,
                    const TypedStrings& typedStrings) {
  mask.clear();
  bool special = false;
  int width = 0;
  int counter = 0;
  const std::string typed = text;  // for the fault line
  std::size_t i = 0;
  std::size_t removed = 0;  // bytes of the typed text gone before i
  // The length is taken anew at every turn as the text shrinks; the last character is
  // never examined, so it is always a plain byte.
  while (i + 1 < text.size()) {
    char letter = 'S';
    if (counter != width) {
      letter = static_cast<char>('1' + counter);
      ++counter;
    }
    if (settings.jokerOn && static_cast<uint8_t>(text[i]) == typedStrings.jokerChar) letter = '?';

    bool marker = false;
    if (text[i] == '\\') {
      if (text[i + 1] == '\\') {
        text.erase(i, 1);
        removed += 1;
      } else {
        const std::string escape = text.substr(i + 1, 2);
        if (mode == 'n' && escape[0] == '+') {
          marker = true;
          counter = 0;
          // "\+" closing the text has no letter: it changes neither the width nor the
          // need for composition.
          letter = escape.size() > 1 ? escape[1] : 'S';
          width = addendWidth(letter, width);
          text.erase(i, escape.size() + 1);
          removed += escape.size() + 1;
        } else if (mode == 'n' && escape == "..") {
          letter = kCopyThrough;
          text.replace(i, 3, 1, '\0');
          removed += 2;
        } else if (escape == "??") {
          letter = '?';
          text.replace(i, 3, 1, '\0');
          removed += 2;
        } else {
          const std::optional<uint8_t> byte = hexByte(escape);
          if (!byte) {
            showUsage(settings,
                      malformedEscape(mode == 'o' ? "-O=" : "-N=",
                                      typedPosition(typed, i + removed, typedStrings.utf8),
                                      "\\" + escape));
          }
          text.replace(i, escape.size() + 1, 1, static_cast<char>(*byte));
          removed += escape.size();
        }
      }
    }

    if (!marker) mask += letter;
    if (letter != 'S') special = true;
    if (!marker) ++i;
  }
  if (mask.size() < text.size()) mask += 'S';
  return special;
}

// Expands the copy-through positions from the compiled old pattern and puts the joker
// byte in every joker position, the copied ones included.
void placeJokersAndCopies(char mode, std::string& text, std::string& mask,
                          const CompiledPatterns& patterns) {
  const std::string& oldPattern = patterns.oldPattern;
  const std::string& oldMask = patterns.oldMask;
  std::size_t i = 0;
  while (i < text.size() && i < mask.size()) {
    if (mode == 'n' && mask[i] == kCopyThrough) {
      // Enough old bytes to make the new pattern as long as the old one.
      const long long room =
          static_cast<long long>(oldPattern.size()) - static_cast<long long>(mask.size()) + 1;
      text.erase(i, 1);
      mask.erase(i, 1);
      std::size_t count = 0;
      if (room > 0 && i < oldPattern.size() && i < oldMask.size()) {
        count =
            std::min({static_cast<std::size_t>(room), oldPattern.size() - i, oldMask.size() - i});
      }
      // A marker that copies nothing leaves its successor at i, which may be a marker
      // itself: look at i again rather than let a marker's zero byte through.
      if (count == 0) continue;
      text.insert(i, oldPattern, i, count);
      mask.insert(i, oldMask, i, count);
    }
    if (mask[i] == '?') text[i] = static_cast<char>(patterns.jokerByte);
    ++i;
  }
}

// Compiles one string in place into its bytes and mask; mode 'o' the old string (it
// chooses the joker byte), 'n' the new one, which may copy bytes of the compiled old one.
void compilePattern(char mode, std::string& text, std::string& mask, const Settings& settings,
                    const TypedStrings& typedStrings, CompiledPatterns& patterns) {
  const bool special = resolveEscapes(mode, text, mask, settings, typedStrings);
  if (special) {
    if (mode == 'o') {
      // The joker positions still hold their placeholders here, so the choice avoids them.
      patterns.jokerByte = chooseJokerByte(text);
    } else {
      patterns.needsComposition = true;
    }
    placeJokersAndCopies(mode, text, mask, patterns);
  } else if (mode == 'o') {
    patterns.jokerByte = typedStrings.jokerChar;
  }
  applyEncoding(settings.encoding, text, mask, patterns.jokerByte);
}

}  // namespace

CompiledPatterns compilePatterns(const Settings& settings, platform::TerminalEncoding terminal) {
  const TypedStrings typed = typedStrings(settings, terminal);
  CompiledPatterns patterns;
  patterns.oldPattern = typed.oldString;
  compilePattern('o', patterns.oldPattern, patterns.oldMask, settings, typed, patterns);
  patterns.newPattern = typed.newString;
  compilePattern('n', patterns.newPattern, patterns.newMask, settings, typed, patterns);
  return patterns;
}

}  // namespace qorvit
