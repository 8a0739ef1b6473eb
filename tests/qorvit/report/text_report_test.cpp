// The report lines: each outcome's words, the layout of -Section and -V, and --hits-only,
// which holds a file's name back until the file has a hit or an error to show.
#include "qorvit/report/text_report.h"

#include <gtest/gtest.h>

#include "support/capture_console.h"
#include "support/expected_output.h"

namespace qorvit {
namespace {

using testing_support::lines;
using Kind = FileOutcome::Kind;
using Copy = FileOutcome::Copy;

// Both output names are set for every outcome, even one that writes no copy, so the expected lines
// also show that the name appears only with a written or would-be copy.
FileOutcome outcome(Kind kind, int32_t hits = 0, Copy copy = Copy::kNone) {
  FileOutcome result;
  result.kind = kind;
  result.hits = hits;
  result.copy = copy;
  result.outputName = "/d/a.$$$.bin";
  result.shownOutputName = result.outputName;
  return result;
}

TEST(TextReport, EachOutcomeHasItsWords) {
  FileOutcome limited = outcome(Kind::kSearched, 1, Copy::kWouldWrite);
  limited.maxReachedAt = 1027;
  // The words start with a blank because they can follow the file's name on the same line. The
  // umlauts are single bytes here (FC), not UTF-8.
  const std::pair<FileOutcome, std::string> cases[] = {
      {outcome(Kind::kSearched), " 0 Treffer"},
      {outcome(Kind::kSearched, 2, Copy::kWritten), " 2 Treffer geschrieben zu /d/a.$$$.bin"},
      {outcome(Kind::kSearched, 2, Copy::kWouldWrite),
       " 2 Treffer w\xFCrde geschrieben zu /d/a.$$$.bin"},
      {limited,
       " 1 Treffer, max Trefferzahl bei pos 1027 erreicht w\xFCrde geschrieben zu "
       "/d/a.$$$.bin"},
      {outcome(Kind::kSearched, 3, Copy::kFailed),
       " 3 Treffer### Fehler beim Schreiben, Suche abgebrochen ###"},
      {outcome(Kind::kNotReadable), " Datei nicht lesbar"},
      {outcome(Kind::kSameAsInput),
       " Ausgabedatei gleich Eingabedatei, \xFC"
       "bersprungen"},
      {outcome(Kind::kNotExecutable), " Ist wohl keine  EXE-Datei"},
      {outcome(Kind::kNotPe), " /Section nur f\xFCr PE-Format"},
      {outcome(Kind::kNoSection), " Section nicht gefunden"},
  };
  for (const auto& [given, words] : cases) EXPECT_EQ(reportLine(given).flat(), words);
}

TEST(TextReport, HitsOnlyShowsAFileOnceItHasAHitOrAnError) {
  struct Case {
    bool section;
    bool verbose;
    bool hit;
    FileOutcome outcome;
    std::string shown;  ///< with --hits-only; without it, always shown
  };
  // The hit stands between the dashes, with the bytes before it on the left (none here) and the 16
  // bytes after it on the right.
  const std::string dump = "00000000:  - 61  - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
  // With section or verbose set, the name has a line of its own, and with both an empty line
  // follows it before the first dump; otherwise the outcome continues the name's line. An
  // unreadable file and an output equal to the input count as errors to show, a missing section or
  // a file that is no EXE does not.
  const Case cases[] = {
      {false, false, false, outcome(Kind::kSearched), ""},
      {false, false, true, outcome(Kind::kSearched, 1), "/d/a.bin" + lines({" 1 Treffer"})},
      {false, true, true, outcome(Kind::kSearched, 1), lines({"/d/a.bin", dump, " 1 Treffer"})},
      {true, true, true, outcome(Kind::kSearched, 1), lines({"/d/a.bin", "", dump, " 1 Treffer"})},
      {true, true, false, outcome(Kind::kSearched), ""},
      {true, false, false, outcome(Kind::kNoSection), ""},
      {true, false, false, outcome(Kind::kNotExecutable), ""},
      {false, false, false, outcome(Kind::kNotReadable),
       "/d/a.bin" + lines({" Datei nicht lesbar"})},
      {true, false, false, outcome(Kind::kSameAsInput),
       lines({"/d/a.bin",
              " Ausgabedatei gleich Eingabedatei, \xFC"
              "bersprungen"})},
      {false, true, true, outcome(Kind::kSearched, 1, Copy::kFailed),
       lines({"/d/a.bin", dump, " 1 Treffer### Fehler beim Schreiben, Suche abgebrochen ###"})},
  };
  for (const Case& c : cases) {
    for (const bool hitsOnly : {true, false}) {
      Settings settings;
      settings.sectionGiven = c.section;
      settings.verbose = c.verbose;
      settings.hitsOnly = hitsOnly;
      testing_support::CaptureConsole console;
      TextPrinter printer(settings, console);
      printer.begin("/d/a.bin", "/d/a.bin");
      const bool searched = c.outcome.kind == Kind::kSearched;
      // Outcomes other than kSearched end without a search, so the printer must cope with end
      // coming straight after begin.
      if (searched) printer.searchStarts(10);
      if (c.hit) {
        HitView hit;
        hit.length = 1;
        // One hit byte and 16 after it; offset and dumpStart keep their defaults, which the dump
        // line shows as 00000000.
        hit.dump.assign(17, 0);
        hit.dump[0] = 'a';
        printer.hit(hit);
      }
      printer.end(c.outcome);
      if (hitsOnly) {
        EXPECT_EQ(console.out, c.shown) << reportLine(c.outcome).flat();
      } else if (!c.shown.empty()) {
        // Where something is shown, hitsOnly may change only when the name appears, not the final
        // text, so both runs share one expectation. Rows with an empty text do not say what the
        // run without hitsOnly prints, so that is not compared.
        EXPECT_EQ(console.out, c.shown);
      }
    }
  }
}

TEST(TextReport, TheColumnAfterANameCountsWhatATerminalShows) {
  using platform::TerminalEncoding;
  // The same seven bytes take 5 columns as UTF-8 but 7 as Windows-1252, where each byte is a
  // character. A line feed starts the count again, so only "feed" counts; a tab moves to column 8,
  // which puts the end of "a\tb" at 9; other control characters take no column.
  const struct {
    std::string text;
    TerminalEncoding encoding;
    int column;
  } cases[] = {
      {"/d/a.bin", TerminalEncoding::Utf8, 8},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       TerminalEncoding::Utf8, 5},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       TerminalEncoding::Windows1252, 7},
      {"\xE4\xB8\xAD", TerminalEncoding::Utf8, 2},  // a CJK character takes two columns
      {"line\nfeed", TerminalEncoding::Utf8, 4},
      {"a\tb", TerminalEncoding::Utf8, 9},
      {"a\x01\x7F"
       "b",
       TerminalEncoding::Utf8, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(columnAfter(c.text, c.encoding), c.column) << c.text;
}

TEST(TextReport, TheDryRunsNewBytesFollowTheDumpLine) {
  Settings settings;
  settings.verbose = true;
  testing_support::CaptureConsole console;
  TextPrinter printer(settings, console);
  printer.begin("/d/a.bin", "/d/a.bin");
  printer.searchStarts(100);
  HitView hit;
  hit.offset = 6;
  hit.dumpStart = 2;
  hit.length = 2;
  // The dump starts at 2 and the hit at 6, so 6 - 2 = 4 bytes come before it, the next two are the
  // hit and the one left over follows it.
  hit.dump = {0x10, 0x11, 0x12, 0x13, 0x41, 0x42, 0x14};
  // The length is needed because the first byte is zero. Three new bytes for a hit of two show
  // that the lengths may differ.
  hit.replacement = std::string("\x00\xFF\x0A", 3);
  printer.hit(hit);
  // An empty replacement still gets its "=> " line, unlike a hit whose replacement is never set,
  // as in the --hits-only test, which shows the dump alone.
  hit.replacement = std::string();
  printer.hit(hit);
  printer.end(outcome(Kind::kSearched, 2, Copy::kWouldWrite));
  EXPECT_EQ(console.out, lines({"/d/a.bin", "00000002: 10 11 12 13  - 41 42  - 14 ", "=> 00 FF 0A ",
                                "00000002: 10 11 12 13  - 41 42  - 14 ", "=> ",
                                " 2 Treffer w\xFCrde geschrieben zu /d/a.$$$.bin"}));
}

}  // namespace
}  // namespace qorvit
