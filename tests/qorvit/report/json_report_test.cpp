// The JSON that the report writes, read back by a strict reader: every string escaped as
// JSON wants it, the program's own texts in UTF-8, and the reader itself refusing what no
// JSON reader takes (so that a line passing it is valid JSON).
#include "qorvit/report/json_report.h"

#include <gtest/gtest.h>

#include "support/capture_console.h"
#include "support/json_value.h"

namespace qorvit {
namespace {

using testing_support::JsonValue;
using testing_support::parseJson;

TEST(JsonReport, EveryStringComesBackAsItWas) {
  // The texts with control bytes or a zero byte carry an explicit length; without it, "zero\0byte"
  // would end after four of its nine bytes.
  const std::string texts[] = {
      "",
      "plain",
      "\"quoted\"",
      "back\\slash",
      "line\nfeed\r\n",
      "tab\t",
      std::string("\x01\x08\x0C\x1F\x7F", 5),
      std::string("zero\0byte", 9),
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x80\xA8 \xF0\x9F\x98\x80",
      "</script>",
  };
  for (const std::string& text : texts) {
    const std::string json = jsonString(text);
    EXPECT_EQ(parseJson(json).text, text) << json;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and fail
    // the comparison.
    for (char c : json) EXPECT_GE(static_cast<uint8_t>(c), 0x20) << json;
  }
}

// The single byte FC becomes C3 BC. Blanks are dropped at both ends only, so the double blank
// inside the EXE text stays, and a text of nothing but blanks becomes an empty string.
TEST(JsonReport, TheProgramsOwnTextsAreUtf8WithoutTheirBlanks) {
  EXPECT_EQ(jsonOwnText(" Ausgabedatei gleich Eingabedatei, \xFC"
                        "bersprungen"),
            "\"Ausgabedatei gleich Eingabedatei, \xC3\xBC"
            "bersprungen\"");
  EXPECT_EQ(jsonOwnText(" Ist wohl keine  EXE-Datei "), "\"Ist wohl keine  EXE-Datei\"");
  EXPECT_EQ(jsonOwnText("  "), "\"\"");
}

TEST(JsonReport, AFilesObjectHasTheFieldsOfItsOutcome) {
  struct Case {
    bool verbose;
    bool hitsOnly;
    FileOutcome outcome;
    std::string object;  ///< empty: none
  };
  FileOutcome written;
  written.hits = 2;
  written.copy = FileOutcome::Copy::kWritten;
  written.outputName = "/d/a.$$$.bin";
  FileOutcome wouldWrite = written;
  wouldWrite.copy = FileOutcome::Copy::kWouldWrite;
  wouldWrite.maxReachedAt = 13;
  FileOutcome failed;
  failed.hits = 1;
  failed.copy = FileOutcome::Copy::kFailed;
  FileOutcome unreadable;
  unreadable.kind = FileOutcome::Kind::kNotReadable;
  FileOutcome noSection;
  noSection.kind = FileOutcome::Kind::kNoSection;
  // Offsets appear only for a verbose search, as an empty array if nothing was found, and not for
  // an unreadable file. With hitsOnly, a missing section or a search without hits gives no object,
  // but an unreadable file still does.
  const Case cases[] = {
      {false, false, written,
       R"({"type":"file","path":"/d/a.bin","hits":2,"written":"/d/a.$$$.bin"})"},
      {true, false, wouldWrite,
       R"({"type":"file","path":"/d/a.bin","hits":2,"offsets":[5,9],"max_reached":13,)"
       R"("would_write":"/d/a.$$$.bin"})"},
      {false, false, failed,
       R"({"type":"file","path":"/d/a.bin","hits":1,)"
       R"("note":"### Fehler beim Schreiben, Suche abgebrochen ###"})"},
      {true, true, unreadable,
       R"({"type":"file","path":"/d/a.bin","hits":0,"note":"Datei nicht lesbar"})"},
      {false, false, noSection,
       R"({"type":"file","path":"/d/a.bin","hits":0,"note":"Section nicht gefunden"})"},
      {false, true, noSection, ""},
      {true, true, FileOutcome{}, ""},
      {true, false, FileOutcome{}, R"({"type":"file","path":"/d/a.bin","hits":0,"offsets":[]})"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.verbose = c.verbose;
    settings.hitsOnly = c.hitsOnly;
    testing_support::CaptureConsole console;
    JsonPrinter printer(settings, console);
    // The two names differ on purpose: the object's path must be the first, and "shown" must not
    // turn up in it.
    printer.begin("/d/a.bin", "shown");
    printer.searchStarts(100);
    // Hits lie four bytes apart from 5 on: two hits give the bound 13 and so the offsets 5 and 9,
    // no hits give no call.
    for (int64_t offset = 5; offset < 5 + 4 * c.outcome.hits; offset += 4) {
      HitView hit;
      hit.offset = offset;
      printer.hit(hit);
    }
    printer.end(c.outcome);
    EXPECT_EQ(console.out, c.object.empty() ? "" : c.object + testing_support::lineEnd());
    if (!c.object.empty()) {
      // Parsing the expected text guards the table itself, since a mistake shared by table and
      // printer would pass the comparison above.
      EXPECT_NO_THROW(parseJson(c.object)) << c.object;
    }
  }
}

TEST(JsonReport, TheReaderRefusesWhatIsNoJson) {
  // Besides broken syntax, the list has a repeated key, cut-off and overlong UTF-8, and surrogates
  // that are encoded as bytes, alone or in the wrong order.
  const std::string refused[] = {
      R"({"a":1,})",       R"([1,])",          R"([01])",
      R"([1.])",           R"({'a':1})",       R"({"a":1}{})",
      R"({"a":1,"a":2})",  "\"\x01\"",         "\"\xC3\"",
      "\"\xC0\xAF\"",      "\"\xED\xA0\x80\"", R"("\uD800")",
      R"("\uDC00\uD800")", R"("\x41")",        R"(nul)",
      R"({"a" 1})",        "\"line\nfeed\"",   "",
  };
  for (const std::string& text : refused) {
    EXPECT_THROW(parseJson(text), std::runtime_error) << text;
  }
  // The counterpart to the refusals, as a reader that threw on everything would pass the loop. The
  // pair d83d de00 combines to U+1F600, four bytes in UTF-8.
  EXPECT_EQ(
      parseJson(R"( {"a":[true,false,null,-0.5e+3,"\u00e4\ud83d\ude00"]} )").at("a").items[4].text,
      "\xC3\xA4\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace qorvit
