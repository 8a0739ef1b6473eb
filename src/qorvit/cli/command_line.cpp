/*
 * Turns the argument list into one Settings record, reading from left to right and stopping at the
 * first argument it cannot take. parseCommandLine first sorts out paths, help, version and the
 * exact double-dash words; what remains loses its leader and goes to applyOption, which matches
 * keys by prefix, fills the fields and answers with the flag key it chose. That answer decides
 * whether an overlong word leaves a notice. Faults leave as exceptions, UsageExit or
 * EConvertError, so the caller gets no half-filled Settings.
 */
#include "qorvit/cli/command_line.h"

#include "platform/arguments.h"
#include "qorvit/cli/thread_count.h"
#include "qorvit/pattern/escapes.h"
#include "qorvit/records/process_exit.h"
#include "utility/ascii_case.h"

namespace qorvit {

namespace {

// The rest of the option text from its k-th character (1-based), empty when shorter.
std::string restFrom(const std::string& option, std::size_t k) {
  // k is one more than the length of what precedes the value: for "O=abc" it is 3, and substr(2)
  // gives "abc". "O=" has only 2 characters, so its value is empty rather than an error.
  return option.size() >= k ? option.substr(k - 1) : std::string();
}

bool startsWithEither(const char* first, const char* second, const std::string& option) {
  return optionStartsWith(first, option) || optionStartsWith(second, option);
}

[[noreturn]] void notAnInteger(const std::string& text) {
  throw EConvertError(
      platform::MixedText("'").bytes(text).text("' ist kein g\xFCltiger Integerwert"));
}

// "-O Version" is the likeliest slip: a value key without its "=" or ":".
platform::MixedText unknownOption(const std::string& argument) {
  platform::MixedText fault("Unbekannte Option: ");
  fault.bytes(argument);
  const std::string option = argument.substr(1);
  // The four keys differ in their first letter, so at most one hint is added. For "-o" it reads
  // "etwa -o=...", with leader and letter as typed.
  for (const char* key : {"O", "N", "E", "M"}) {
    if (optionStartsWith(key, option)) {
      fault.text(" (der Wert folgt nach = oder :, etwa ")
          .bytes(argument.substr(0, 2))
          .text("=...)");
    }
  }
  return fault;
}

// The flag keys whose full names a user types as they stand: no word on those.
bool isKeyName(const std::string& option) {
  // Whole words only: "-Section", taken as S, stays without a notice, while "-Sections" gets one.
  const std::string upper = utility::upperAscii(option);
  for (const char* name : {"SECTION", "WIDE", "UNICODE", "ANSI", "ASCII", "BOTH"}) {
    if (upper == name) return true;
  }
  return false;
}

// An option word longer than the flag it is taken as may be a typo that does something
// else ("-Preview" patches in place): the run says how it read it, and goes on as always.
void noteLongerWord(const std::string& argument, const char* key, Settings& settings) {
  const std::string option = argument.substr(1);
  if (option.size() <= std::char_traits<char>::length(key) || isKeyName(option)) return;
  settings.notices.push_back(platform::MixedText("Hinweis: ")
                                 .bytes(argument)
                                 .text(" gilt als ")
                                 .bytes(argument.substr(0, 1))
                                 .text(key));
}

// The long options of the report and the dry run: exact words, as --help.
bool applyLongOption(const std::string& argument, Settings& settings) {
  if (argument == "--dry-run") {
    settings.dryRun = true;
  } else if (argument == "--json") {
    // "--quiet" wins in either order: a "--json" after it is accepted but does not bring the
    // report back.
    if (settings.reportFormat != ReportFormat::None) settings.reportFormat = ReportFormat::Json;
  } else if (argument == "--quiet") {
    settings.reportFormat = ReportFormat::None;
  } else if (argument == "--hits-only") {
    settings.hitsOnly = true;
  } else if (argument == "--summary") {
    settings.summary = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Only the option is folded to upper case, so a key holding lower-case letters would never match.
// As a prefix test it takes "Preview" for P, which is why callers must try longer keys before
// their first letter.
bool optionStartsWith(const std::string& key, const std::string& option) {
  if (option.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (utility::upperAscii(static_cast<uint8_t>(option[i])) != static_cast<uint8_t>(key[i])) {
      return false;
    }
  }
  return true;
}

int32_t readInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  std::size_t hexStart = std::string::npos;
  // The prefix must follow the blanks directly. A sign in front, as in "-0x10", leads to the
  // decimal branch, which refuses the "x".
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hexStart = i + 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexStart = i + 2;
  }
  if (hexStart != std::string::npos) {
    const std::size_t digits = text.size() - hexStart;
    // Eight digits fill the 32 bits exactly; a ninth would push the first one out of value
    // unnoticed.
    if (digits == 0 || digits > 8) notAnInteger(text);
    uint32_t value = 0;
    for (std::size_t k = hexStart; k < text.size(); ++k) {
      int digit = hexDigitValue(text[k]);
      if (digit < 0) notAnInteger(text);
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    // The bits are kept, not the magnitude: "$FFFFFFFF" gives -1.
    return static_cast<int32_t>(value);
  }

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) notAnInteger(text);
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') notAnInteger(text);
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so that a long row of digits cannot overflow value. 2^31 itself
    // must pass here, because "-2147483648" is valid and the sign is applied only after the loop.
    if (value > int64_t{1} << 31) notAnInteger(text);
  }
  if (negative) value = -value;
  // Refuses 2147483648 without a minus, which the loop let through.
  if (value > INT32_MAX || value < INT32_MIN) notAnInteger(text);
  return static_cast<int32_t>(value);
}

// The order of the tests is part of the syntax, since the first matching prefix wins: "SECTION="
// must come before S, and WIDE before W, or the shorter key would swallow the longer one. Settings
// is changed in place, and a fault leaves by exception.
const char* applyOption(const std::string& option, Settings& settings) {
  if (startsWithEither("O=", "O:", option)) {
    settings.oldString = restFrom(option, 3);
  } else if (startsWithEither("N=", "N:", option)) {
    settings.newString = restFrom(option, 3);
    settings.newGiven = true;
  } else if (startsWithEither("E=", "E:", option)) {
    settings.extensionRule = restFrom(option, 3);
  } else if (startsWithEither("M=", "M:", option)) {
    const std::string value = restFrom(option, 3);
    try {
      settings.maxHits = readInteger(value);
    } catch (EConvertError& error) {
      // The error is caught by reference, so the bare throw passes on the same object with a
      // message that names the option instead of the number alone.
      error.fault = value.empty() ? platform::MixedText("-M= ohne Zahl")
                                  : platform::MixedText("-M=").bytes(value).text(
                                        ": keine Zahl (dezimal wie 10 oder hexadezimal "
                                        "wie 0xA)");
      throw;
    }
  } else if (startsWithEither("SECTION=", "SECTION:", option)) {
    settings.sectionName = restFrom(option, 9);
    // Section names in a PE file fill 8 bytes padded with zeros: ".text" gets three. A longer name
    // is kept uncut.
    if (settings.sectionName.size() < 8) settings.sectionName.resize(8, '\0');
    settings.sectionGiven = true;
  } else if (optionStartsWith("S", option)) {
    settings.recurse = true;
    if (!startsWithEither("S=", "S:", option)) return "S";
    // "S:#tmp" excludes paths with TMP, but a lone "S:#" has only 3 characters and requires a "#"
    // in the path. The two filters are separate fields, so "/S:src /S:#tmp" sets both.
    if (option.size() > 3 && option[2] == '#') {
      settings.pathMustNotContain = utility::upperAscii(restFrom(option, 4));
    } else {
      settings.pathMustContain = utility::upperAscii(restFrom(option, 3));
    }
  } else if (optionStartsWith("WIDE", option)) {
    settings.encoding = Encoding::Unicode;
    settings.encodingNamed = true;
    return "WIDE";
  } else if (optionStartsWith("W", option)) {
    settings.waitForKey = true;
    return "W";
  } else if (optionStartsWith("P", option)) {
    settings.patchInPlace = true;
    return "P";
  } else if (optionStartsWith("I", option)) {
    settings.ignoreCase = true;
    return "I";
  } else if (optionStartsWith("J", option)) {
    settings.jokerOn = true;
    // Set anew each time, so a plain "J" after "J=*" returns to "?". "J=" without a character ends
    // up the same way.
    settings.jokerChar = '?';
    settings.jokerTyped.clear();
    // Only "J=" takes a character: "J:x" is plain "J".
    if (!optionStartsWith("J=", option)) return "J";
    if (option.size() > 2) {
      settings.jokerChar = static_cast<uint8_t>(option[2]);
      // "J=\2A" takes the byte 0x2A, and jokerTyped stays empty. "J=\" has nothing after the
      // backslash, so the backslash itself becomes the joker.
      if (option[2] == '\\' && option.size() > 3) {
        const std::string digits = restFrom(option, 4).substr(0, 2);
        const std::optional<uint8_t> byte = hexByte(digits);
        if (!byte) showUsage(settings, malformedEscape("-J=", 1, "\\" + digits));
        settings.jokerChar = *byte;
      } else {
        settings.jokerTyped = restFrom(option, 3);
      }
    }
  } else if (optionStartsWith("ANSI", option)) {
    settings.encoding = Encoding::Ansi;
    settings.encodingNamed = true;
    return "ANSI";
  } else if (optionStartsWith("ASCII", option)) {
    settings.encoding = Encoding::Ascii;
    settings.encodingNamed = true;
    return "ASCII";
  } else if (optionStartsWith("UNICODE", option)) {
    settings.encoding = Encoding::Unicode;
    settings.encodingNamed = true;
    return "UNICODE";
  } else if (optionStartsWith("BOTH", option)) {
    settings.encoding = Encoding::Both;
    settings.encodingNamed = true;
    return "BOTH";
  } else if (optionStartsWith("V", option)) {
    settings.verbose = true;
    return "V";
  } else {
    showUsage(settings, {});  // the caller names the option as it was typed
  }
  return nullptr;
}

Settings parseCommandLine(const std::vector<std::string>& arguments) {
  Settings settings;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // "--" ends the options, so that names from a shell's expansion are always paths.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !platform::isOptionLeader(argument)) {
      settings.positional.push_back(argument);
      continue;
    }
    // "-?" and, on Windows, "/?" ask for help the way a console's users are used to.
    if (argument == "--help" || argument.compare(1, std::string::npos, "?") == 0) {
      // Thrown as soon as it is reached: a bad option further left is reported instead, and later
      // arguments are not read.
      throw UsageExit{false, {}, 0, true};
    }
    if (argument == "--version") throw VersionExit{};
    // A misspelt long word falls through to applyOption with one dash left; no key begins with a
    // dash, so it ends as an unknown option.
    if (applyLongOption(argument, settings)) continue;
    // A key of its own: every letter of the short keys already begins one of them.
    static const std::string kThreadsKey = "--threads=";
    if (argument.compare(0, kThreadsKey.size(), kThreadsKey) == 0) {
      const std::string value = argument.substr(kThreadsKey.size());
      const auto count = parseThreadCount(value);
      if (!count) {
        showUsage(settings,
                  platform::MixedText("--threads=")
                      .bytes(value)
                      .text(": keine Thread-Zahl von 1 bis " + std::to_string(kMostThreads)));
      }
      settings.threads = *count;
      settings.threadsGiven = true;
      continue;
    }
    try {
      const char* flag = applyOption(argument.substr(1), settings);  // whole: never cut
      if (flag != nullptr) noteLongerWord(argument, flag, settings);
    } catch (UsageExit& usage) {
      // An empty fault means that no key matched. A malformed joker brings its own message, which
      // must not be overwritten.
      if (usage.fault.empty()) usage.fault = unknownOption(argument);
      throw;
    }
  }
  return settings;
}

}  // namespace qorvit
