// The run's own lines around the files' reports, as the report format asks: standard
// output holds the report lines, JSON Lines or nothing, and what is neither goes to
// standard error.
#pragma once

#include "platform/console.h"
#include "qorvit/records/settings.h"

namespace qorvit {

/// True when standard output carries the report lines (and the run's other lines with
/// them); false where it carries JSON Lines or nothing.
inline bool standardOutputIsText(const Settings& settings) {
  return settings.reportFormat == ReportFormat::Text;
}

/// A line of the run's own (the no-file line, "weiter mit Taste", the report of an error
/// that ended the run): on standard output among the report lines, else on standard error.
void writeRunLine(const Settings& settings, platform::Console& console,
                  const platform::MixedText& line);

/// The end of the run's report: the line "Summe: T Treffer in H von F Dateien" under
/// --summary, the summary object under --json; nothing under --quiet.
void writeSummary(const Settings& settings, platform::Console& console, const RunTotals& totals);

}  // namespace qorvit
