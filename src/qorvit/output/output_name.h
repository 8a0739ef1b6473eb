// The name of a file's patched copy, made by the extension rule.
#pragma once

#include <string>

namespace qorvit {

/// "=x" replaces the extension by x, "+x" appends x, anything else is inserted before the
/// extension (or appended when there is none). The extension is the text from the last "."
/// on, unless a separator follows that ".".
std::string outputNameFor(const std::string& fullName, const std::string& extensionRule);

/// True when the copy would be written over the file itself.
bool sameFileName(const std::string& a, const std::string& b);

}  // namespace qorvit
