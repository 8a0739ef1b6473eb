// The report of one file, from its name to its outcome, told as the run's settings ask:
// the report lines (all of them, or only those of files with hits or errors), JSON Lines,
// or nothing. The per-file step tells what happens; this decides what the user sees, and
// counts what the summary needs. Every byte goes to the console the step was given, so a
// worker's report is recorded and replayed like any of its lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"
#include "qorvit/parallel/progress_line.h"
#include "qorvit/records/settings.h"
#include "qorvit/report/file_outcome.h"

namespace qorvit {

/// From this size on, a file's name stands on a terminal while the file is searched, and
/// its search or copy may show how far it is.
constexpr int64_t kNameShownFirstFrom = int64_t{1} << 20;

/// What a printer makes of the report's steps (text_report.h, json_report.h).
class ReportPrinter {
 public:
  virtual ~ReportPrinter() = default;
  virtual void begin(const std::string& fullName, const std::string& shownName) = 0;
  virtual bool wantsDump() const = 0;
  virtual bool mayShowProgress() = 0;
  virtual void searchStarts(int64_t fileSize) = 0;
  virtual void watch(ProgressLine& line, std::function<ProgressSample()> sample) = 0;
  virtual void hit(const HitView& hit) = 0;
  virtual void end(const FileOutcome& outcome) = 0;
};

class FileReport {
 public:
  /// The report of one file on console; its counts go to totals when it ends.
  FileReport(const Settings& settings, platform::Console& console, RunTotals& totals);
  FileReport(const FileReport&) = delete;
  FileReport& operator=(const FileReport&) = delete;
  ~FileReport();

  /// The file's report begins: its full name, and that name as the console shows it.
  void begin(const std::string& fullName, const std::string& shownName);
  /// True when the next hit changes what is shown (-V lists every hit; --hits-only shows
  /// a file at its first): a search of many hits skips the others at no cost.
  bool wantsHit() const { return hitsWanted_; }
  /// True when each hit should come with the bytes around it (HitView::dump).
  bool wantsDump() const { return printer_ && printer_->wantsDump(); }
  /// True when a long search or copy of this file may show how far it is: the text
  /// report on a terminal.
  bool mayShowProgress() { return printer_ && printer_->mayShowProgress(); }
  /// The search of the file begins.
  void searchStarts(int64_t fileSize);
  /// From now on, line shows how far the work is, as sample tells, until the report ends.
  void watch(ProgressLine& line, std::function<ProgressSample()> sample);
  /// A hit, when wantsHit() asked for it.
  void hit(const HitView& hit);
  /// The outcome: the file's report line or object, and the counts of the summary.
  void end(const FileOutcome& outcome);

 private:
  const Settings& settings_;
  RunTotals& totals_;
  std::unique_ptr<ReportPrinter> printer_;  ///< none under --quiet
  bool hitsWanted_ = false;
};

}  // namespace qorvit
