/*
 * Chooses a printer by the report format at construction and hands it each step of a file's
 * report, from begin to end. Under None there is no printer, so begin leaves hitsWanted_ false and
 * the steps show nothing, yet end still counts.
 */
#include "qorvit/report/file_report.h"

#include "qorvit/report/json_report.h"
#include "qorvit/report/text_report.h"

namespace qorvit {

FileReport::FileReport(const Settings& settings, platform::Console& console, RunTotals& totals)
    : settings_(settings), totals_(totals) {
  switch (settings.reportFormat) {
    case ReportFormat::Text:
      printer_ = std::make_unique<TextPrinter>(settings, console);
      break;
    case ReportFormat::Json:
      printer_ = std::make_unique<JsonPrinter>(settings, console);
      break;
    case ReportFormat::None:
      break;
  }
}

FileReport::~FileReport() = default;

void FileReport::begin(const std::string& fullName, const std::string& shownName) {
  if (!printer_) return;
  printer_->begin(fullName, shownName);
  hitsWanted_ = settings_.verbose || settings_.hitsOnly;
}

void FileReport::searchStarts(int64_t fileSize) {
  if (printer_) printer_->searchStarts(fileSize);
}

void FileReport::watch(ProgressLine& line, std::function<ProgressSample()> sample) {
  if (printer_) printer_->watch(line, std::move(sample));
}

void FileReport::hit(const HitView& hit) {
  if (printer_) printer_->hit(hit);
  hitsWanted_ = settings_.verbose;  // --hits-only has shown the file
}

// Counts before printing and whatever the printer does, so files that --hits-only leaves out are
// in the totals too, as are those of a run without a printer.
void FileReport::end(const FileOutcome& outcome) {
  ++totals_.filesReported;
  if (outcome.hits > 0) ++totals_.filesWithHits;
  totals_.reportedHits += outcome.hits;
  if (printer_) printer_->end(outcome);
}

}  // namespace qorvit
