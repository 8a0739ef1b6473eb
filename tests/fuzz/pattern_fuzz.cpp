// Arbitrary old and new strings, under arbitrary joker and encoding settings, through both
// compilations and the composer. The usage text and the warning box are expected endings;
// anything else that goes wrong, including a broken promise about the compiled patterns,
// is a finding.
//
// Input: a flags byte (bit 0 jokerOn, bits 1 and 2 the encoding), the joker character, the
// old string's length and bytes, the new string's length and bytes; the rest is the hit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qorvit/pattern/pattern_compiler.h"
#include "qorvit/pattern/replacement_composer.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/records/settings.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string bytes(size_t count) {
    if (count > size_ - at_) count = size_ - at_;
    std::string taken(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return taken;
  }
  std::string rest() { return bytes(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void require(bool condition) {
  if (!condition) std::abort();
}

bool lettersAmong(const std::string& mask, const std::string& allowed) {
  return mask.find_first_not_of(allowed) == std::string::npos;
}

// Whatever the input, a compiled pattern has one letter per byte.
void checkOld(const qorvit::CompiledPatterns& patterns) {
  require(patterns.oldMask.size() == patterns.oldPattern.size());
  require(lettersAmong(patterns.oldMask, "S?"));
  if (patterns.oldMask.find('?') != std::string::npos) {
    require(patterns.jokerByte >= 1 && patterns.jokerByte <= 254);
  }
}

void checkNew(const qorvit::CompiledPatterns& patterns, const std::string& hitBytes) {
  require(patterns.newMask.size() == patterns.newPattern.size());
  require(lettersAmong(patterns.newMask, "S?12345678"));
  if (patterns.newMask.find_first_not_of('S') != std::string::npos) {
    require(patterns.needsComposition);
  }
  const std::string written =
      qorvit::composeReplacement(patterns.newPattern, patterns.newMask, hitBytes);
  require(written.size() == patterns.newPattern.size());
}

// The fault line names an escape that stands, at the position it gives, in the typed
// string of the option it names. Returns whether that is the old string.
bool checkFault(const qorvit::Settings& settings, const qorvit::UsageExit& usage) {
  const auto& pieces = usage.fault.pieces();
  require(pieces.size() == 2 && !pieces[1].ownText);
  const std::string& words = pieces[0].content;
  const bool inOld = words.find("-O=") != std::string::npos;
  require(inOld || words.find("-N=") != std::string::npos);
  const std::string& typed = inOld ? settings.oldString : settings.newString;
  const std::size_t at = words.rfind("Position ");
  require(at != std::string::npos);
  const std::size_t position = std::stoul(words.substr(at + 9));
  const std::string& escape = pieces[1].content;
  require(position >= 1 && typed.compare(position - 1, escape.size(), escape) == 0);
  require(escape.size() >= 2 && escape[0] == '\\');
  return inOld;
}

// Compiles both strings as the run does and checks the outcome. Returns whether the old
// string ended the compilation.
bool compileAndCheck(const qorvit::Settings& settings, const std::string& hitBytes) {
  try {
    const qorvit::CompiledPatterns patterns = qorvit::compilePatterns(settings);
    checkOld(patterns);
    checkNew(patterns, hitBytes);
  } catch (const qorvit::UsageExit& usage) {
    return checkFault(settings, usage);
  } catch (const qorvit::FatalExit& fatal) {
    require(fatal.exitCode == 4);
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  qorvit::Settings settings;
  const uint8_t flags = input.byte();
  settings.jokerOn = (flags & 1) != 0;
  settings.encoding = static_cast<qorvit::Encoding>((flags >> 1) & 3);
  settings.jokerChar = input.byte();
  settings.oldString = input.bytes(input.byte());
  settings.newString = input.bytes(input.byte());
  const std::string hitBytes = input.rest();

  if (compileAndCheck(settings, hitBytes)) {
    // The run would end here; the new string is still worth compiling on its own.
    settings.oldString.clear();
    (void)compileAndCheck(settings, hitBytes);
  }
  return 0;
}
