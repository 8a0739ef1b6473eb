// The report for people who look for a few files and for scripts: --hits-only, --summary,
// --quiet and --json, each with its exit codes and byte for byte the same at one thread and
// at four; and the two notices on standard error, where a typo or a length change would
// hurt, and their absence where neither does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/e2e_platform.h"
#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/json_value.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::JsonValue;
using testing_support::lines;
using testing_support::nativePath;
using testing_support::ProgramResult;
using testing_support::ScratchDir;

class ReportOptionsE2E : public ::testing::Test {
 protected:
  ScratchDir dir;

  void SetUp() override {
    dir.write("tree/a.bin", "one Trial, two Trial");
    dir.write("tree/b.txt", "nothing");
    dir.write("tree/sub/c bin.bin", "Trial");
    dir.write("tree/sub/d.txt", "nothing either");
    testing_support::PeImageLayout layout;
    layout.sections = {{".text", "Trial code"}, {".rdata", "Trial text"}};
    dir.write("tree/sub/e.exe", testing_support::buildPe(layout).bytes);
  }

  std::string full(const std::string& relative) const {
    return dir.prefix() + nativePath(relative);
  }

  // The copies that a run wrote into the tree, removed.
  void removeCopies() {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "tree")) {
      if (entry.path().filename().string().find(".$$$") != std::string::npos) {
        copies.push_back(entry.path());
      }
    }
    for (const auto& copy : copies) std::filesystem::remove(copy);
  }

  // The run at one thread; at four, on the same tree, it must give the same bytes and exit
  // code.
  ProgramResult run(std::vector<std::string> arguments) {
    arguments.push_back("--threads=1");
    const ProgramResult one = testing_support::runQorvit(arguments, dir.path().string());
    removeCopies();
    arguments.back() = "--threads=4";
    const ProgramResult four = testing_support::runQorvit(arguments, dir.path().string());
    EXPECT_EQ(four.out, one.out) << arguments[1];
    EXPECT_EQ(four.err, one.err) << arguments[1];
    EXPECT_EQ(four.exitCode, one.exitCode) << arguments[1];
    return one;
  }
};

TEST_F(ReportOptionsE2E, HitsOnlyShowsTheFilesWithHitsAndTheSummaryCountsThem) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;
    int exitCode;
  };
  const Case cases[] = {
      {{"--hits-only"},
       {"Trial", full("tree/a.bin") + " 2 Treffer", full("tree/sub/c bin.bin") + " 1 Treffer",
        full("tree/sub/e.exe") + " 2 Treffer"},
       0},
      {{"--hits-only", "-V", "-M=1"},
       {"Trial", full("tree/a.bin"),
        "00000004:  - 54 72 69 61 6C  - 2C 20 74 77 6F 20 54 72 69 61 6C 00 00 00 00 00 ",
        " 1 Treffer, max Trefferzahl bei pos 9 erreicht", full("tree/sub/c bin.bin"),
        "00000000:  - 54 72 69 61 6C  - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ",
        " 1 Treffer, max Trefferzahl bei pos 5 erreicht", full("tree/sub/e.exe"),
        "000001FC: 00 00 00 00  - 54 72 69 61 6C  - 20 63 6F 64 65 00 00 00 00 00 00 00 ",
        " 1 Treffer, max Trefferzahl bei pos 517 erreicht"},
       0},
      // -Section's messages are no errors: only the file with the section's hit stays.
      {{"--hits-only", "-Section:.rdata"}, {"Trial", full("tree/sub/e.exe"), " 1 Treffer"}, 0},
      {{"--hits-only", "--summary"},
       {"Trial", full("tree/a.bin") + " 2 Treffer", full("tree/sub/c bin.bin") + " 1 Treffer",
        full("tree/sub/e.exe") + " 2 Treffer", "Summe: 5 Treffer in 3 von 5 Dateien"},
       0},
      {{"--summary", "-Section:.text"},
       {"Trial", full("tree/a.bin"), " Ist wohl keine  EXE-Datei", full("tree/b.txt"),
        " Ist wohl keine  EXE-Datei", full("tree/sub/c bin.bin"), " Ist wohl keine  EXE-Datei",
        full("tree/sub/d.txt"), " Ist wohl keine  EXE-Datei", full("tree/sub/e.exe"), " 1 Treffer",
        "Summe: 1 Treffer in 1 von 5 Dateien"},
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"tree", "-S", "-O=Trial"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult result = run(arguments);
    EXPECT_EQ(result.out, lines(c.lines)) << c.options[1];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
  // No hit: nothing but the search line (and the summary), exit code 1.
  EXPECT_EQ(run({"tree", "-S", "-O=absent", "--hits-only", "--summary"}).out,
            lines({"absent", "Summe: 0 Treffer in 0 von 5 Dateien"}));
  const ProgramResult none = run({"tree", "-S", "-O=absent", "--hits-only"});
  EXPECT_EQ(none.out, lines({"absent"}));
  EXPECT_EQ(none.exitCode, 1);
}

TEST_F(ReportOptionsE2E, QuietWritesNothingOnStandardOutputAndTheExitCodeTells) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {{"tree", "-S", "-O=Trial", "--quiet"}, 0, ""},
      {{"tree", "-S", "-O=absent", "--quiet", "-V", "--summary"}, 1, ""},
      {{"tree", "-S", "-O=Trial", "--quiet", "--json"}, 0, ""},
      // The run's own lines go to standard error.
      {{"nothing*", "-O=Trial", "--quiet"},
       1,
       lines({"Keine passende Datei mit " + dir.prefix() + "nothing* gefunden"})},
  };
  for (const Case& c : cases) {
    const ProgramResult result = run(c.arguments);
    EXPECT_EQ(result.out, "") << c.arguments[2];
    EXPECT_EQ(result.err, c.err) << c.arguments[2];
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[2];
  }
  // A copy is still written, also with the first hit behind it.
  const ProgramResult copy = run({"tree/a.bin", "-O=Trial", "-N=Final", "--quiet"});
  EXPECT_EQ(copy.out, "");
  EXPECT_EQ(copy.exitCode, 0);
  EXPECT_EQ(dir.read("tree/a.$$$.bin"), "one Final, two Final");
  // A mistake on the command line is shown as always.
  const ProgramResult usage = run({"tree", "--quiet"});
  EXPECT_EQ(usage.out, testing_support::usageText());
  EXPECT_EQ(usage.exitCode, 1);
}

TEST_F(ReportOptionsE2E, JsonLinesHoldEveryFieldOfTheReport) {
  const ProgramResult result =
      run({"tree", "-S", "-O=Trial", "-N=Final", "-V", "-M=1", "--json", "--dry-run"});
  EXPECT_EQ(result.err, lines({"Probelauf: es wird nichts geschrieben"}));
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<JsonValue> objects = testing_support::parseJsonLines(result.out);
  ASSERT_EQ(objects.size(), 6u) << result.out;
  const JsonValue& a = objects[0];
  EXPECT_EQ(a.at("type").text, "file");
  EXPECT_EQ(a.at("path").text, full("tree/a.bin"));
  EXPECT_EQ(a.at("hits").integer(), 1);
  ASSERT_EQ(a.at("offsets").items.size(), 1u);
  EXPECT_EQ(a.at("offsets").items[0].integer(), 4);
  EXPECT_EQ(a.at("max_reached").integer(), 9);
  EXPECT_EQ(a.at("would_write").text, full("tree/a.$$$.bin"));
  EXPECT_FALSE(a.has("written") || a.has("note"));
  const JsonValue& b = objects[1];
  EXPECT_EQ(b.at("path").text, full("tree/b.txt"));
  EXPECT_EQ(b.at("hits").integer(), 0);
  EXPECT_TRUE(b.at("offsets").items.empty());
  EXPECT_FALSE(b.has("max_reached") || b.has("would_write") || b.has("written"));
  EXPECT_EQ(objects[2].at("path").text, full("tree/sub/c bin.bin"));
  const JsonValue& summary = objects[5];
  EXPECT_EQ(summary.at("type").text, "summary");
  EXPECT_EQ(summary.at("files").integer(), 5);
  EXPECT_EQ(summary.at("files_with_hits").integer(), 3);
  EXPECT_EQ(summary.at("hits").integer(), 3);
  EXPECT_FALSE(dir.exists("tree/a.$$$.bin"));

  // The real run names what it wrote; the notes are the texts of the report lines.
  const ProgramResult real = run({"tree", "-S", "-O=Trial", "-N=Final", "--json"});
  const std::vector<JsonValue> written = testing_support::parseJsonLines(real.out);
  ASSERT_EQ(written.size(), 6u) << real.out;
  EXPECT_EQ(written[0].at("written").text, full("tree/a.$$$.bin"));
  EXPECT_FALSE(written[0].has("offsets"));
  EXPECT_EQ(written[0].at("hits").integer(), 2);
  EXPECT_EQ(written[5].at("hits").integer(), 5);

  removeCopies();
  const ProgramResult section = run({"tree", "-S", "-O=Trial", "-Section:.data", "--json"});
  const std::vector<JsonValue> notes = testing_support::parseJsonLines(section.out);
  ASSERT_EQ(notes.size(), 6u) << section.out;
  EXPECT_EQ(notes[0].at("note").text, "Ist wohl keine  EXE-Datei");
  EXPECT_EQ(notes[4].at("note").text, "Section nicht gefunden");
  EXPECT_EQ(notes[5].at("files").integer(), 5);
  EXPECT_EQ(section.exitCode, 1);

  // The copy of a copy's name: the note of the file that was passed over.
  const ProgramResult same = run({"tree/a.bin", "-O=Trial", "-N=Final", "-E=", "--json"});
  const std::vector<JsonValue> skipped = testing_support::parseJsonLines(same.out);
  ASSERT_EQ(skipped.size(), 2u) << same.out;
  EXPECT_EQ(skipped[0].at("note").text,
            "Ausgabedatei gleich Eingabedatei, \xC3\xBC"
            "bersprungen");

  // With --hits-only only the files with hits have their objects; the summary counts all.
  const ProgramResult hitsOnly = run({"tree", "-S", "-O=Trial", "--json", "--hits-only"});
  const std::vector<JsonValue> some = testing_support::parseJsonLines(hitsOnly.out);
  ASSERT_EQ(some.size(), 4u) << hitsOnly.out;
  EXPECT_EQ(some[3].at("files").integer(), 5);

  // No file: the no-file line goes to standard error, standard output has the summary.
  const ProgramResult nothing = run({"nothing*", "-O=Trial", "--json"});
  EXPECT_EQ(nothing.out,
            lines({"{\"type\":\"summary\",\"files\":0,\"files_with_hits\":0,\"hits\":0}"}));
  EXPECT_EQ(nothing.err, lines({"Keine passende Datei mit " + dir.prefix() + "nothing* gefunden"}));
  EXPECT_EQ(nothing.exitCode, 1);
}

TEST_F(ReportOptionsE2E, AWordOnStandardErrorWhereATypoOrALengthChangeWouldHurt) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {{"-Preview", "-N=Trial"}, {"Hinweis: -Preview gilt als -P"}},
      {{"-Sektion:.text"}, {"Hinweis: -Sektion:.text gilt als -S"}},
      {{"-Verbose", "-Ignore"}, {"Hinweis: -Verbose gilt als -V", "Hinweis: -Ignore gilt als -I"}},
      {{"-J:x"}, {"Hinweis: -J:x gilt als -J"}},
      {{"-ASCIIZ"}, {"Hinweis: -ASCIIZ gilt als -ASCII"}},
      // The keys' own names, in any case, and the keys with their values say nothing.
      {{"-Section", "-wide", "-UNICODE", "-Ansi", "-ASCII", "-BOTH", "-P", "-v", "-S=tree", "-J=?",
        "-N=Trial", "-M=5", "-E=.x"},
       {}},
      {{"-N=Trial!"},
       {"Hinweis: der neue String ist 1 Byte l\xE4nger als der alte; alles hinter jedem Treffer "
        "verschiebt sich"}},
      {{"-N=Tr"},
       {"Hinweis: der neue String ist 3 Bytes k\xFCrzer als der alte; alles hinter jedem Treffer "
        "verschiebt sich"}},
      {{"-N="},
       {"Hinweis: der neue String ist 5 Bytes k\xFCrzer als der alte; alles hinter jedem Treffer "
        "verschiebt sich"}},
      // Compiled lengths count: "\54" is one byte, and UTF-16 widens both strings alike.
      {{"-N=\\54rial"}, {}},
      {{"-N=Final", "-UNICODE"}, {}},
      {{"-N=Tri\\..", "-Verbose"}, {"Hinweis: -Verbose gilt als -V"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"nothing*", "-O=Trial", "--dry-run"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult result = testing_support::runQorvit(arguments, dir.path().string());
    std::vector<std::string> expected{"Probelauf: es wird nichts geschrieben"};
    expected.insert(expected.end(), c.notices.begin(), c.notices.end());
    EXPECT_EQ(result.err, lines(expected)) << c.options[0];
    EXPECT_EQ(result.exitCode, 1) << c.options[0];  // and the run goes on as always
  }
}

}  // namespace
