// The program's own words for a file's outcome, which both printers use.
#pragma once

#include "qorvit/report/file_outcome.h"

namespace qorvit {

/// The message of a file that was not searched (with its leading blank), or of a copy
/// that could not be written; nothing (nullptr) for any other outcome. Windows-1252.
const char* noteOf(const FileOutcome& outcome);

/// True when the report of a file is shown under --hits-only: it has a hit, or tells of
/// an error.
inline bool shownWithHitsOnly(const FileOutcome& outcome) {
  return (outcome.kind == FileOutcome::Kind::kSearched && outcome.hits > 0) ||
         outcome.reportsError();
}

}  // namespace qorvit
