// The report lines: the file's name, the dump lines of -V, the count and what became of
// the copy, exactly as the run has always written them; under --hits-only only for the
// files with a hit or an error (a file's name waits until that is known); on a terminal,
// how far a long search or copy is, on the file's line.
#pragma once

#include <functional>
#include <string>

#include "platform/console.h"
#include "qorvit/records/settings.h"
#include "qorvit/report/file_report.h"

namespace qorvit {

class TextPrinter final : public ReportPrinter {
 public:
  TextPrinter(const Settings& settings, platform::Console& console)
      : settings_(settings), console_(console) {}
  TextPrinter(const TextPrinter&) = delete;
  TextPrinter& operator=(const TextPrinter&) = delete;
  /// Erases a progress still drawn (the run ends early).
  ~TextPrinter() override;

  void begin(const std::string& fullName, const std::string& shownName) override;
  bool wantsDump() const override { return settings_.verbose; }
  /// On a terminal that tells its width: the progress must never wrap.
  bool mayShowProgress() override {
    return console_.outputIsTerminal() && console_.terminalColumns() > 0;
  }
  void searchStarts(int64_t fileSize) override;
  void watch(ProgressLine& line, std::function<ProgressSample()> sample) override;
  void hit(const HitView& hit) override;
  void end(const FileOutcome& outcome) override;

 private:
  void endLine();
  /// Writes what waited of the file's lines (under --hits-only).
  void show();
  void startWatch();
  int columns();

  const Settings& settings_;
  platform::Console& console_;
  std::string shownName_;
  bool shown_ = false;
  int pendingLineEnds_ = 0;  ///< line ends after the name that wait with it
  int column_ = 0;           ///< where the file's current line stands
  ProgressLine* progress_ = nullptr;
  std::function<ProgressSample()> sample_;
  bool watching_ = false;
};

/// The dump line of a hit, without its line end:
/// "00000018: 30 31 32 33  - 41 42 43  - 34 35 ...", at least eight offset digits.
std::string dumpLine(const HitView& hit);

/// "=> " and the bytes, each as two upper-case hexadecimal digits and a blank.
std::string replacementLine(const std::string& bytes);

/// The report line of a searched file (" 2 Treffer geschrieben zu ..."), or the message of
/// one that was not searched, without its line end.
platform::MixedText reportLine(const FileOutcome& outcome);

/// The column at which text leaves the terminal's cursor, counted from the start of its
/// last line (tabs to the next multiple of 8; in UTF-8 a character that may be wide
/// counts two, so that the count is never short).
int columnAfter(const std::string& text, platform::TerminalEncoding encoding);

}  // namespace qorvit
