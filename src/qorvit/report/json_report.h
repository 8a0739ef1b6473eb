// JSON Lines: one object per file that the report lines would name, and one for the whole
// run at its end. Every string is valid JSON text in UTF-8; a name that is no valid UTF-8
// goes, as its bytes, into a field of its own in base64 ("path_base64").
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "qorvit/records/settings.h"
#include "qorvit/report/file_report.h"

namespace qorvit {

/// A file's object, written whole when the file is done: a run that an error ends never
/// leaves half an object on standard output.
class JsonPrinter final : public ReportPrinter {
 public:
  JsonPrinter(const Settings& settings, platform::Console& console)
      : settings_(settings), console_(console) {}

  void begin(const std::string& fullName, const std::string& shownName) override;
  bool wantsDump() const override { return false; }
  bool mayShowProgress() override { return false; }
  void searchStarts(int64_t) override {}
  void watch(ProgressLine&, std::function<ProgressSample()>) override {}
  void hit(const HitView& hit) override;
  void end(const FileOutcome& outcome) override;

 private:
  const Settings& settings_;
  platform::Console& console_;
  std::string path_;     ///< the "path" field
  std::string offsets_;  ///< the decimal offsets so far, with commas between
};

/// A JSON string with its quotes: quotes, backslashes and control characters escaped.
/// text must be valid UTF-8.
std::string jsonString(std::string_view text);

/// The field of a name: "key":"name" where its text is valid UTF-8 (the platform's
/// fileNameInUtf8), else "key_base64":"the bytes in base64".
std::string jsonNameField(const std::string& key, const std::string& name);

/// The program's own Windows-1252 text as a JSON string, without blanks at either end.
std::string jsonOwnText(std::string_view ownText);

/// The run's object: {"type":"summary","files":F,"files_with_hits":H,"hits":T}.
std::string jsonSummary(const RunTotals& totals);

}  // namespace qorvit
