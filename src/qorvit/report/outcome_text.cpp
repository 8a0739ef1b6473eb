/*
 * Maps an outcome to a fixed message: the kind decides first, and the state of the copy counts
 * only for a searched file.
 */
#include "qorvit/report/outcome_text.h"

namespace qorvit {

const char* noteOf(const FileOutcome& outcome) {
  switch (outcome.kind) {
    case FileOutcome::Kind::kNotReadable:
      return " Datei nicht lesbar";
    case FileOutcome::Kind::kSameAsInput:
      // The literal is split because b and e are hex digits, which the escape before them would
      // otherwise swallow.
      return " Ausgabedatei gleich Eingabedatei, \xFC"
             "bersprungen";
    case FileOutcome::Kind::kNotExecutable:
      return " Ist wohl keine  EXE-Datei";
    case FileOutcome::Kind::kNotPe:
      return " /Section nur f\xFCr PE-Format";
    case FileOutcome::Kind::kNoSection:
      return " Section nicht gefunden";
    case FileOutcome::Kind::kSearched:
      break;
  }
  if (outcome.copy == FileOutcome::Copy::kFailed) {
    return "### Fehler beim Schreiben, Suche abgebrochen ###";
  }
  return nullptr;
}

}  // namespace qorvit
