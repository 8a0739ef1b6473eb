/*
 * Builds JSON text by hand, one object to a line. JsonPrinter collects a file's path in begin and
 * its offsets in hit, and writes nothing until end joins them with the outcome. The free functions
 * escape strings and names, and also serve the run's summary object.
 */
#include "qorvit/report/json_report.h"

#include <cstdio>

#include "platform/code_pages.h"
#include "platform/terminal_text.h"
#include "qorvit/report/outcome_text.h"
#include "utility/base64.h"

namespace qorvit {

std::string jsonString(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (char c : text) {
    // Unsigned, because a signed char from 0x80 up would be negative and pass the test for control
    // characters below.
    const auto byte = static_cast<uint8_t>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string jsonNameField(const std::string& key, const std::string& name) {
  const std::string text = platform::fileNameInUtf8(name);
  if (platform::isValidUtf8(text)) return jsonString(key) + ":" + jsonString(text);
  // The base64 holds the name as it was given, not the converted text that failed the check.
  return jsonString(key + "_base64") + ":\"" + utility::base64(name) + "\"";
}

std::string jsonOwnText(std::string_view ownText) {
  const std::size_t first = ownText.find_first_not_of(' ');
  if (first == std::string_view::npos) return "\"\"";
  const std::size_t last = ownText.find_last_not_of(' ');
  // For " Datei nicht lesbar" first is 1 and last is 18, which leaves 18 characters. The
  // conversion must come before the quoting, which expects UTF-8.
  return jsonString(platform::windows1252ToUtf8(ownText.substr(first, last - first + 1)));
}

std::string jsonSummary(const RunTotals& totals) {
  return "{\"type\":\"summary\",\"files\":" + std::to_string(totals.filesReported) +
         ",\"files_with_hits\":" + std::to_string(totals.filesWithHits) +
         ",\"hits\":" + std::to_string(totals.reportedHits) + "}";
}

void JsonPrinter::begin(const std::string& fullName, const std::string& /*shownName*/) {
  path_ = jsonNameField("path", fullName);
  // Without this, a second file reported through the same printer would list the first one's
  // offsets as well.
  offsets_.clear();
}

void JsonPrinter::hit(const HitView& hit) {
  if (!settings_.verbose) return;
  // The comma goes before each offset but the first: 5 and 12 give "5,12".
  if (!offsets_.empty()) offsets_ += ',';
  offsets_ += std::to_string(hit.offset);
}

void JsonPrinter::end(const FileOutcome& outcome) {
  if (settings_.hitsOnly && !shownWithHitsOnly(outcome)) return;
  std::string object = "{\"type\":\"file\"," + path_ + ",\"hits\":" + std::to_string(outcome.hits);
  // A searched file without hits still gets the field under verbose, as an empty array.
  if (outcome.kind == FileOutcome::Kind::kSearched && settings_.verbose) {
    object += ",\"offsets\":[" + offsets_ + "]";
  }
  if (outcome.maxReachedAt) object += ",\"max_reached\":" + std::to_string(*outcome.maxReachedAt);
  if (outcome.copy == FileOutcome::Copy::kWritten) {
    object += "," + jsonNameField("written", outcome.outputName);
  } else if (outcome.copy == FileOutcome::Copy::kWouldWrite) {
    object += "," + jsonNameField("would_write", outcome.outputName);
  }
  if (outcome.otherNames > 0) object += ",\"other_names\":" + std::to_string(outcome.otherNames);
  // A failed copy shows up only here, as the note's text; it gets neither "written" nor
  // "would_write".
  if (const char* note = noteOf(outcome)) object += ",\"note\":" + jsonOwnText(note);
  object += "}";
  console_.write(object);
  console_.endLine();
}

}  // namespace qorvit
