/*
 * Turns JSON text into a tree of JsonValue, and base64 text into bytes, refusing malformed input
 * with std::runtime_error rather than repairing it. A single position moves forward through the
 * text: valueAt picks the kind of value by its first character, and object and array call it again
 * for what they hold. Each parsing step leaves the position just behind what it took, so the
 * caller judges what follows. Parsing JSON Lines runs a fresh parse for each line, and the
 * accessors at the end search the finished tree.
 */
#include "support/json_value.h"

#include <stdexcept>

namespace testing_support {

namespace {

// Holds only a view, so the text must outlive the parse; the strings put into the tree are copies
// of their own. at_ is a byte offset, and error messages report it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue value = valueAt();
    blanks();
    // Blanks after the value are allowed, anything else is not: "1 2" fails here, and so does
    // "01", because number() stops behind a leading zero.
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(at_));
  }
  bool ends() const { return at_ >= text_.size(); }
  // The '\0' at the end matches no character the grammar looks for, so callers can peek without
  // testing for the end first. A real zero byte looks the same, which is why string() asks ends()
  // before it.
  char peek() const { return ends() ? '\0' : text_[at_]; }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }
  void blanks() {
    while (!ends() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  void word(std::string_view expected) {
    // substr shortens itself at the end of the text, so a cut word such as "tr" compares unequal
    // instead of being read past the end. What follows the word is left to the caller: "truex"
    // fails there.
    if (text_.substr(at_, expected.size()) != expected) fail("unknown word");
    at_ += expected.size();
  }

  JsonValue valueAt() {
    blanks();
    JsonValue value;
    switch (peek()) {
      case '{':
        value.kind = JsonValue::Kind::kObject;
        object(value);
        break;
      case '[':
        value.kind = JsonValue::Kind::kArray;
        array(value);
        break;
      case '"':
        value.kind = JsonValue::Kind::kString;
        value.text = string();
        break;
      case 't':
        word("true");
        value.kind = JsonValue::Kind::kBool;
        value.boolean = true;
        break;
      case 'f':
        word("false");
        value.kind = JsonValue::Kind::kBool;
        break;
      case 'n':
        // Only the word is checked; value stays as JsonValue constructs it.
        word("null");
        break;
      // Everything else is tried as a number, so empty text, a stray ']' or an unknown letter ends
      // in the "no value" failure of number().
      default:
        value.kind = JsonValue::Kind::kNumber;
        value.number = number();
    }
    return value;
  }

  void object(JsonValue& value) {
    expect('{');
    blanks();
    if (peek() == '}') {
      ++at_;
      return;
    }
    for (;;) {
      blanks();
      std::string name = string();
      for (const auto& member : value.members) {
        if (member.first == name) fail("member " + name + " given twice");
      }
      blanks();
      expect(':');
      JsonValue member = valueAt();
      value.members.emplace_back(std::move(name), std::move(member));
      blanks();
      if (peek() == ',') {
        // After a comma the loop demands another member: in {"a":1,} string() meets '}' and fails.
        // The array loop refuses [1,] likewise, through valueAt.
        ++at_;
        continue;
      }
      expect('}');
      return;
    }
  }

  void array(JsonValue& value) {
    expect('[');
    blanks();
    if (peek() == ']') {
      ++at_;
      return;
    }
    for (;;) {
      value.items.push_back(valueAt());
      blanks();
      if (peek() == ',') {
        ++at_;
        continue;
      }
      expect(']');
      return;
    }
  }

  // Checks the form but keeps the digits as written, so no precision is lost here; integer()
  // converts on demand.
  std::string number() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++at_;
    } else {
      fail("no value");
    }
    if (peek() == '.') {
      ++at_;
      if (!(peek() >= '0' && peek() <= '9')) fail("no digit after '.'");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!(peek() >= '0' && peek() <= '9')) fail("no digit in the exponent");
      while (peek() >= '0' && peek() <= '9') ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }

  // Takes four hexadecimal digits, the highest first, into a value of at most 0xFFFF. The position
  // moves before the digit is checked, so a failure reports the byte after the bad one.
  unsigned hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      ++at_;
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("bad \\u escape");
      }
    }
    return value;
  }

  // Writes the code point in one to four bytes, the lead byte telling the length and each later
  // byte carrying six bits. 0x1F600 becomes F0 9F 98 80. Surrogates must not arrive here; string()
  // pairs or refuses them first.
  static void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
      out += static_cast<char>(0xC0 | (codePoint >> 6));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
      out += static_cast<char>(0xE0 | (codePoint >> 12));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (codePoint >> 18));
      out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
  }

  // One UTF-8 character as it stands in the text, checked.
  void utf8Character(std::string& out) {
    const auto lead = static_cast<uint8_t>(peek());
    std::size_t length = 0;
    uint32_t codePoint = 0;
    // 0x80 to 0xBF can only continue a character, 0xC0 and 0xC1 could only start overlong forms,
    // and leads above 0xF4 would pass 0x10FFFF, so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07u;
    } else {
      fail("invalid UTF-8");
    }
    if (text_.size() - at_ < length) fail("cut UTF-8");
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text_[at_ + k]);
      if ((next & 0xC0) != 0x80) fail("invalid UTF-8");
      codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    // The smallest code point that needs each length, indexed by that length. E0 80 80 decodes to
    // 0, below 0x800, and is refused as overlong; F4 90 80 80 gives 0x110000 and fails the upper
    // bound.
    const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < lowest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      fail("invalid UTF-8");
    }
    out.append(text_.substr(at_, length));
    at_ += length;
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (ends()) fail("string not closed");
      // Unsigned, because where char is signed a byte from 0x80 up would be negative and be taken
      // for a control character below.
      const auto c = static_cast<uint8_t>(peek());
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) fail("control character in a string");
      if (c >= 0x80) {
        utf8Character(out);
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char escape = peek();
      ++at_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t unit = hex4();
          // A low surrogate is valid only behind a high one, where the branch below consumes it;
          // met first, it stands alone.
          if (unit >= 0xDC00 && unit <= 0xDFFF) fail("lone low surrogate");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (peek() != '\\') fail("lone high surrogate");
            ++at_;
            if (peek() != 'u') fail("lone high surrogate");
            ++at_;
            const uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone high surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, unit);
          break;
        }
        default:
          fail("unknown escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// The reference points into this value and lasts no longer than it. A value without members raises
// for every name, so call has() first where a member is optional.
const JsonValue& JsonValue::at(const std::string& name) const {
  for (const auto& member : members) {
    if (member.first == name) return member.second;
  }
  throw std::runtime_error("JSON: no member " + name);
}

bool JsonValue::has(const std::string& name) const {
  for (const auto& member : members) {
    if (member.first == name) return true;
  }
  return false;
}

// Accepts only plain digits with an optional minus: 1.0 and 1e3 are refused although their values
// are whole. A number too large for long long makes std::stoll raise std::out_of_range, which is
// not a std::runtime_error.
int64_t JsonValue::integer() const {
  if (kind != Kind::kNumber || number.find_first_of(".eE") != std::string::npos) {
    throw std::runtime_error("JSON: not an integer: " + number);
  }
  return std::stoll(number);
}

JsonValue parseJson(std::string_view text) { return Reader(text).document(); }

// Each line must hold exactly one value, so an empty line fails, while empty text gives an empty
// vector. Byte offsets in parse errors count from the start of the line, not of the text.
std::vector<JsonValue> parseJsonLines(std::string_view text) {
  std::vector<JsonValue> values;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // The last line needs its '\n' too, so output cut off in the middle of a line is noticed even
    // if what remains would parse.
    if (end == std::string_view::npos)
      throw std::runtime_error("JSON Lines: a line without its end");
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    values.push_back(parseJson(line));
    start = end + 1;
  }
  return values;
}

// Each four digits make 24 bits, hence three bytes, less one for each '='. "TWE=" gathers 0x4D6100
// and, with one '=', yields the two bytes 4D 61.
std::string decodeBase64(std::string_view text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) throw std::runtime_error("base64: length not a multiple of 4");
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int padding = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      group <<= 6;
      // '=' counts as padding only in the last two places of the last group; anywhere else it
      // falls through and is refused. The shift above has already run, so the digits before it
      // keep their places in the group.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
        continue;
      }
      if (padding > 0) throw std::runtime_error("base64: a digit after '='");
      const std::size_t digit = kDigits.find(c);
      if (digit == std::string::npos) throw std::runtime_error("base64: bad digit");
      group |= static_cast<uint32_t>(digit);
    }
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

}  // namespace testing_support
