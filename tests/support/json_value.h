// A strict JSON reader for the tests: it takes exactly RFC 8259's grammar (no trailing
// commas, no comments, no leading zeros, no control characters or invalid UTF-8 in strings,
// no lone surrogate escapes) and refuses anything else with std::runtime_error, so that a
// line the program writes passes only when every JSON reader would take it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string number;  ///< as written
  std::string text;    ///< a string's value in UTF-8, escapes resolved
  std::vector<JsonValue> items;
  /// An object's members in the order written; a name given twice is refused.
  std::vector<std::pair<std::string, JsonValue>> members;

  /// The member of that name; raises std::runtime_error when there is none.
  const JsonValue& at(const std::string& name) const;
  bool has(const std::string& name) const;
  /// The number as an integer; raises for a number with a fraction or exponent.
  int64_t integer() const;
};

/// Reads one JSON text (surrounding blanks allowed).
JsonValue parseJson(std::string_view text);

/// Reads JSON Lines: one value per line, each line ended by "\n" (or "\r\n").
std::vector<JsonValue> parseJsonLines(std::string_view text);

/// The bytes of a base64 text (RFC 4648, padded); raises for anything else.
std::string decodeBase64(std::string_view text);

}  // namespace testing_support
