/*
 * Builds the name of a file's copy from the full name and the extension rule, and tells whether
 * two names are the same by the platform's way of comparing them.
 */
#include "qorvit/output/output_name.h"

#include "platform/paths.h"
#include "utility/ascii_case.h"

namespace qorvit {

std::string outputNameFor(const std::string& fullName, const std::string& extensionRule) {
  std::size_t dot = fullName.rfind('.');
  if (dot != std::string::npos) {
    for (std::size_t i = dot + 1; i < fullName.size(); ++i) {
      if (platform::isPathBoundary(fullName[i])) {
        dot = std::string::npos;  // a "." in a directory name is no extension
        break;
      }
    }
  }
  const std::string stem = dot == std::string::npos ? fullName : fullName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : fullName.substr(dot);

  // For "d/a.txt", "=.bak" gives "d/a.bak", "+.bak" gives "d/a.txt.bak" and "_new" gives
  // "d/a_new.txt". An empty rule gives the name back unchanged.
  if (!extensionRule.empty() && extensionRule[0] == '=') return stem + extensionRule.substr(1);
  if (!extensionRule.empty() && extensionRule[0] == '+') return fullName + extensionRule.substr(1);
  return stem + extensionRule + extension;
}

bool sameFileName(const std::string& a, const std::string& b) {
  if (platform::fileNamesIgnoreCase()) return utility::upperAscii(a) == utility::upperAscii(b);
  return a == b;
}

}  // namespace qorvit
