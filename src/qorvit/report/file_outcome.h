// What the report of one file says, as the per-file step found it: the printers of the
// report lines and of JSON Lines each tell it in their own form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorvit {

/// How one file's work ended.
struct FileOutcome {
  enum class Kind {
    kSearched,       ///< searched: the count, and what became of the copy
    kNotReadable,    ///< " Datei nicht lesbar"
    kSameAsInput,    ///< " Ausgabedatei gleich Eingabedatei, übersprungen"
    kNotExecutable,  ///< " Ist wohl keine  EXE-Datei" (-Section)
    kNotPe,          ///< " /Section nur für PE-Format"
    kNoSection,      ///< " Section nicht gefunden"
  };
  /// What became of the copy (or patch) of a searched file.
  enum class Copy {
    kNone,        ///< none was made: no hit, or no new string
    kWritten,     ///< " geschrieben zu " and its name
    kWouldWrite,  ///< the dry run: " würde geschrieben zu " and its name
    kFailed,      ///< "### Fehler beim Schreiben, Suche abgebrochen ###"
  };

  Kind kind = Kind::kSearched;
  int32_t hits = 0;
  /// Where -M stopped the search (the offset behind the last hit handled), when it did.
  std::optional<int64_t> maxReachedAt;
  Copy copy = Copy::kNone;
  std::string outputName;       ///< the copy's name, for kWritten and kWouldWrite
  std::string shownOutputName;  ///< that name as the console shows it (escaped on a terminal)
  /// Patch mode: the names the file had besides the one patched, which keep the old bytes
  /// (the patch is a new file under this name).
  int64_t otherNames = 0;

  /// True for a file whose report tells of an error: it could not be read, its copy
  /// would have overwritten it, or the copy could not be written.
  bool reportsError() const {
    return kind == Kind::kNotReadable || kind == Kind::kSameAsInput ||
           (kind == Kind::kSearched && copy == Copy::kFailed);
  }
};

/// One hit as the verbose report shows it.
struct HitView {
  int64_t offset = 0;
  int64_t length = 0;     ///< of the compiled old string
  int64_t dumpStart = 0;  ///< where the dump begins
  /// The bytes from dumpStart, length + 16 of them (0 past the end of the file); empty
  /// when the printer asked for none.
  std::vector<uint8_t> dump;
  /// The dry run of a replace: the bytes the copy would hold in place of the hit.
  std::optional<std::string> replacement;
};

}  // namespace qorvit
