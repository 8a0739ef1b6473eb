/*
 * Writes the lines that belong to the run and not to one file, with the report format deciding
 * their stream and form.
 */
#include "qorvit/report/run_report.h"

#include <string>

#include "qorvit/report/json_report.h"

namespace qorvit {

void writeRunLine(const Settings& settings, platform::Console& console,
                  const platform::MixedText& line) {
  // Under Json a plain line among the objects would break a reader that parses standard output
  // line by line.
  if (!standardOutputIsText(settings)) {
    console.errorLine(line);
    return;
  }
  console.write(line);
  console.endLine();
}

void writeSummary(const Settings& settings, platform::Console& console, const RunTotals& totals) {
  // Json does not look at settings.summary: its object is written with or without the flag.
  if (settings.reportFormat == ReportFormat::Json) {
    console.write(jsonSummary(totals));
    console.endLine();
  } else if (settings.reportFormat == ReportFormat::Text && settings.summary) {
    console.writeText("Summe: " + std::to_string(totals.reportedHits) + " Treffer in " +
                      std::to_string(totals.filesWithHits) + " von " +
                      std::to_string(totals.filesReported) + " Dateien");
    console.endLine();
  }
}

}  // namespace qorvit
