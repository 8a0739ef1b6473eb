// "Größe" and "©" stored in the four encodings that files hold text in, one small file
// each, for the tests of what each encoding option searches for.
#pragma once

#include <sstream>
#include <string>

#include "support/scratch_dir.h"

namespace testing_support {

struct FileEncoding {
  const char* name;
  std::string umlauts;    ///< "Größe"
  std::string copyright;  ///< "©"
};

inline const FileEncoding kFileEncodings[] = {
    {"1252",
     "Gr\xF6\xDF"
     "e",
     "\xA9"},
    {"utf8",
     "Gr\xC3\xB6\xC3\x9F"
     "e",
     "\xC2\xA9"},
    {"utf16", std::string("G\0r\0\xF6\0\xDF\0e\0", 10), std::string("\xA9\0", 2)},
    {"850",
     "Gr\x94\xE1"
     "e",
     "\xB8"},
};

/// Writes g-<encoding>.bin holding "<Größe>" and c-<encoding>.bin holding "<©>".
inline void writeEncodedSamples(const ScratchDir& dir) {
  for (const FileEncoding& file : kFileEncodings) {
    dir.write(std::string("g-") + file.name + ".bin", "<" + file.umlauts + ">");
    dir.write(std::string("c-") + file.name + ".bin", "<" + file.copyright + ">");
  }
}

/// The files of a run's report lines that had hits, as "g-utf8 c-1252 ..." in walk order.
inline std::string filesWithHits(const std::string& out, const std::string& prefix) {
  std::istringstream lines(out);
  std::string line;
  std::string found;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t counted = line.rfind(" Treffer");
    if (line.rfind(prefix, 0) != 0 || counted == std::string::npos) continue;
    const std::size_t blank = line.rfind(' ', counted - 1);
    if (line.substr(blank + 1, counted - blank - 1) == "0") continue;
    if (!found.empty()) found += ' ';
    found += line.substr(prefix.size(), blank - prefix.size() - 4);  // without ".bin"
  }
  return found;
}

}  // namespace testing_support
