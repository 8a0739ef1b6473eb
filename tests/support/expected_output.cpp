/*
 * Cuts the stored usage text into lines and joins them again with this build's line end; the help
 * text is the same lines with those of the long options behind them.
 */
#include "support/expected_output.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

std::string usageText() {
  const std::string path = testDataPath("usage.txt");
  // Text mode on Windows would turn CR LF into LF, and no line end would be found below.
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string file = bytes.str();

  // A checkout that turned the CR LF into LF would make every comparison wrong at once;
  // say so here instead.
  std::vector<std::string> texts;
  std::size_t start = 0;
  // start ends up behind the last CR LF, so it equals the file size only if nothing follows:
  // "a\r\nb\r\n" gives two lines and start 6.
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
    texts.push_back(file.substr(start, end - start));
  }
  // Finds a lone CR or LF, which the search for the pair leaves inside a line.
  const auto strayEnd = [](const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
  };
  bool wellFormed = start == file.size() && texts.size() == 20;
  for (const auto& text : texts) wellFormed = wellFormed && !strayEnd(text);
  if (!wellFormed) throw std::runtime_error(path + " is not 20 lines that end in CR LF");
  return lines(texts);
}

std::string helpText() {
  return usageText() +
         lines({" --threads=n  sucht mit n Threads (Default: alle CPUs, max 64)",
                " --dry-run    Probelauf: zeigt alles, schreibt nichts (mit -V die neuen Bytes)",
                " --json       JSON Lines statt der Zeilen: ein Objekt je Datei, dann die Summe",
                " --hits-only  nur Dateien mit Treffern oder mit Fehlern",
                " --summary    zum Schlu\xDF: Summe der Treffer und Dateien",
                " --quiet      keine Ausgabe, nur der Exit-Code"});
}

}  // namespace testing_support
