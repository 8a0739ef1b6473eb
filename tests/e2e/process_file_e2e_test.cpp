// The whole job on real files: hits counted and replaced, copies named, patch mode, the
// dump lines and the report line, observed from outside.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ProgramResult;
using testing_support::runQorvit;
using testing_support::ScratchDir;

// A relative path written with "/" in the platform's own form.
std::string native(std::string path) {
  // Where the separator is "/" itself, the path comes back unchanged.
  for (char& c : path) {
    if (c == '/') c = platform::directorySeparator();
  }
  return path;
}

// GoogleTest builds a new fixture for each test, so tests share no files. The cases looped over
// inside one test do share the directory, and a file written by one case is still there for the
// next unless it is overwritten. The program is started inside the directory with relative names
// but reports full paths, which is why expected lines are built with full().
class ProcessFileE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  ProgramResult run(const std::vector<std::string>& arguments) {
    return runQorvit(arguments, dir.path().string());
  }
  std::string full(const std::string& relative) const { return dir.prefix() + native(relative); }
};

TEST_F(ProcessFileE2E, CountsHitsBehindEachOtherWithoutOverlap) {
  struct Case {
    std::string content;
    std::string pattern;
    int hits;
  };
  // After a hit the search goes on behind it: AAAA has hits at 0 and 2, AAA only the one at 0,
  // since a single A is left. In xAAABy the attempt at offset 1 fails on its third byte, and the
  // search must still find the hit that begins at 2.
  const Case cases[] = {
      {"AAAA", "AA", 2},    {"AAA", "AA", 1}, {"xAAABy", "AAB", 1},
      {"abcabc", "abc", 2}, {"ab", "abc", 0}, {"", "a", 0},
  };
  for (const auto& c : cases) {
    dir.write("f.bin", c.content);
    auto result = run({"f.bin", "-O=" + c.pattern});
    EXPECT_EQ(result.out,
              lines({c.pattern, full("f.bin") + " " + std::to_string(c.hits) + " Treffer"}))
        << c.content;
    // The exit code tells a script whether anything was found: 0 with at least one hit, 1 with
    // none.
    EXPECT_EQ(result.exitCode, c.hits > 0 ? 0 : 1);
  }
}

TEST_F(ProcessFileE2E, WritesThePatchedCopyBesideTheFile) {
  struct Case {
    std::string content;
    std::string oldString;
    std::string newString;
    std::string patched;
  };
  const Case cases[] = {
      {"abcXabc", "abc", "xyz", "xyzXxyz"},  // a hit at offset 0 and one at the last byte
      {"abcabcQ", "abc", "Z", "ZZQ"},        // adjacent hits, a shorter replacement
      {"-abc-", "abc", "", "--"},            // an empty new string leaves the hit out
      {"-abc-abc", "abc", "12345", "-12345-12345"},
      {"AAAA", "AA", "B", "BB"},
  };
  // Every case writes over the copy of the one before. The third result has 2 bytes after one of
  // 3, and the last has 2 after one of 12, so a copy that was not cut to its new length would show
  // here.
  for (const auto& c : cases) {
    dir.write("f.bin", c.content);
    auto result = run({"f.bin", "-O=" + c.oldString, "-N=" + c.newString});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(dir.read("f.$$$.bin"), c.patched) << c.content;
    // Without -P the source file must keep its content.
    EXPECT_EQ(dir.read("f.bin"), c.content);
    EXPECT_NE(result.out.find(" Treffer geschrieben zu " + full("f.$$$.bin")), std::string::npos);
  }
}

// Giving -N is not enough for a copy: with 0 hits the report has no "geschrieben zu" and the exit
// code is 1.
TEST_F(ProcessFileE2E, AFileWithoutHitsGetsNoCopy) {
  dir.write("f.bin", "nothing here");
  auto result = run({"f.bin", "-O=abc", "-N=xyz"});
  EXPECT_EQ(result.out, lines({"abc =>xyz", full("f.bin") + " 0 Treffer"}));
  EXPECT_FALSE(dir.exists("f.$$$.bin"));
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(ProcessFileE2E, OutputNamesFollowTheExtensionRule) {
  struct Case {
    std::string rule;
    std::string fromProgExe;
    std::string fromReadme;
  };
  // A plain rule goes in before the extension, "=" replaces the extension together with its dot,
  // and "+" is appended to the whole name. The dot must therefore be part of the rule if it is
  // wanted: =.BAK gives PROG.BAK, =BAK gives PROGBAK. A name without an extension gets the text at
  // its end in every case.
  const Case cases[] = {
      {".$$$", "PROG.$$$.EXE", "README.$$$"}, {"=.BAK", "PROG.BAK", "README.BAK"},
      {"=BAK", "PROGBAK", "READMEBAK"},       {"+.OLD", "PROG.EXE.OLD", "README.OLD"},
      {"_1", "PROG_1.EXE", "README_1"},
  };
  for (const auto& c : cases) {
    // A directory of its own for each rule keeps the copies of one rule away from the next.
    ScratchDir scratch;
    scratch.write("W/PROG.EXE", "abc");
    // The dot in the directory name must not be taken for the start of an extension, as README has
    // none.
    scratch.write("dot.d/README", "abc");
    for (const char* path : {"W/PROG.EXE", "dot.d/README"}) {
      runQorvit({path, "-O=abc", "-N=x", "-E=" + c.rule}, scratch.path().string());
    }
    EXPECT_EQ(scratch.read("W/" + c.fromProgExe), "x") << c.rule;
    EXPECT_EQ(scratch.read("dot.d/" + c.fromReadme), "x") << c.rule;
  }
}

TEST_F(ProcessFileE2E, AnExistingOutputFileIsReplaced) {
  dir.write("f.bin", "abc");
  dir.write("f.$$$.bin", "an older, longer copy");
  run({"f.bin", "-O=abc", "-N=x"});
  // Nothing of the longer old content may remain behind the single new byte.
  EXPECT_EQ(dir.read("f.$$$.bin"), "x");
}

TEST_F(ProcessFileE2E, MaxHits) {
  dir.write("f.bin", "abc-abc-abc");
  auto one = run({"f.bin", "-O=abc", "-N=X", "-M=1"});
  // The position reported is the end of the last hit counted: abc at offset 0 ends at 3. What
  // follows is copied unchanged, further hits included.
  EXPECT_EQ(one.out, lines({"abc =>X", full("f.bin") +
                                           " 1 Treffer, max Trefferzahl bei pos 3 erreicht "
                                           "geschrieben zu " +
                                           full("f.$$$.bin")}));
  EXPECT_EQ(dir.read("f.$$$.bin"), "X-abc-abc");

  // Here the second hit ends at 4 + 3 = 7, the end of the file, and the limit is reported all the
  // same.
  dir.write("g.bin", "abc-abc");
  auto two = run({"g.bin", "-O=abc", "-M=2"});
  EXPECT_EQ(two.out,
            lines({"abc", full("g.bin") + " 2 Treffer, max Trefferzahl bei pos 7 erreicht"}));

  // A limit of 0 still lets the first hit be counted and replaced, and the line then says nothing
  // of a limit. Without a hit, as in the last run, the limit is reported as reached at position 0.
  auto zero = run({"g.bin", "-O=abc", "-N=X", "-M=0"});
  EXPECT_EQ(zero.out,
            lines({"abc =>X", full("g.bin") + " 1 Treffer geschrieben zu " + full("g.$$$.bin")}));
  EXPECT_EQ(dir.read("g.$$$.bin"), "X-abc");

  auto none = run({"g.bin", "-O=zzz", "-M=0"});
  EXPECT_EQ(none.out,
            lines({"zzz", full("g.bin") + " 0 Treffer, max Trefferzahl bei pos 0 erreicht"}));
}

TEST_F(ProcessFileE2E, TheReportOfTheWorkedExample) {
  std::string content(2000, '.');
  // Replacing three bytes by three keeps the offsets: the first hit ends at 1024 + 3 = 1027, the
  // position in the report, and the one at 1500 lies behind the limit and is not counted.
  content.replace(1024, 3, "abc");
  content.replace(1500, 3, "abc");
  dir.write("PROG.EXE", content);
  auto result = run({"PROG.EXE", "-O=abc", "-N=xyz", "-M=1"});
  EXPECT_EQ(result.out, lines({"abc =>xyz", full("PROG.EXE") +
                                                " 1 Treffer, max Trefferzahl bei pos 1027 erreicht "
                                                "geschrieben zu " +
                                                full("PROG.$$$.EXE")}));
}

TEST_F(ProcessFileE2E, VerboseDumpLines) {
  // The worked example: a three-byte string at offset 0x1C.
  dir.write("dump.bin", std::string(24, '.') + "0123ABC456789abcdef");
  auto worked = run({"dump.bin", "-O=ABC", "-V"});
  // The string stands at 24 + 4 = 28, or 1C, and the line is headed by the offset of its first
  // byte shown, 18. Four bytes come before the hit and twelve after it, 16 around it in all.
  EXPECT_EQ(worked.out,
            lines({"ABC", full("dump.bin"),
                   "00000018: 30 31 32 33  - 41 42 43  - 34 35 36 37 38 39 61 62 63 64 65 66 ",
                   " 1 Treffer"}));

  dir.write("early.bin", "..AB");
  auto early = run({"early.bin", "-O=AB", "-V"});
  // With the hit at offset 2 no bytes are shown before it and the line is headed by the hit's own
  // offset. Sixteen places follow, and those past the end of the file are filled with 00.
  EXPECT_EQ(early.out, lines({"AB", full("early.bin"),
                              "00000002:  - 41 42  - 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                              "00 00 ",
                              " 1 Treffer"}));

  auto none = run({"early.bin", "-O=zz", "-V"});
  EXPECT_EQ(none.out, lines({"zz", full("early.bin"), " 0 Treffer"}));
}

TEST_F(ProcessFileE2E, PatchModeReplacesTheFile) {
  dir.write("tool.bin", "run abc now");
  auto result = run({"tool.bin", "-O=abc", "-N=XYZ", "-P"});
  // The report names the copy as it would without -P, although afterwards the new content is in
  // the file itself and no copy is left.
  EXPECT_EQ(result.out, lines({"abc =>XYZ", full("tool.bin") + " 1 Treffer geschrieben zu " +
                                                full("tool.$$$.bin")}));
  EXPECT_EQ(dir.read("tool.bin"), "run XYZ now");
  EXPECT_FALSE(dir.exists("tool.$$$.bin"));
  EXPECT_EQ(result.exitCode, 0);

  // The first run removed the only abc, so this one finds nothing and must leave the file as it
  // is.
  auto untouched = run({"tool.bin", "-O=abc", "-N=XYZ", "-P"});
  EXPECT_EQ(dir.read("tool.bin"), "run XYZ now");
  EXPECT_FALSE(dir.exists("tool.$$$.bin"));
  EXPECT_EQ(untouched.exitCode, 1);
}

TEST_F(ProcessFileE2E, PathFiltersLookAtTheDirectoryPathOnly) {
  dir.write("old/a.bin", "abc");
  dir.write("x/Old/b.bin", "abc");
  dir.write("older/c.bin", "abc");
  dir.write("prog/d.bin", "abc");
  dir.write("w/prog.bin", "abc");
  const std::string sep(1, platform::directorySeparator());
  // With "#" the filter leaves directories out. The separators around old make it match a whole
  // directory name, so older stays in, and x/Old goes because case does not count.
  auto excluded = run({"*.bin", "-O=abc", "-S=#" + sep + "old" + sep});
  EXPECT_EQ(excluded.out,
            lines({"abc", full("older/c.bin") + " 1 Treffer", full("prog/d.bin") + " 1 Treffer",
                   full("w/prog.bin") + " 1 Treffer"}));

  // Without "#" only matching directories are kept; w/prog.bin drops out because just its file
  // name contains the text.
  auto included = run({"*.bin", "-O=abc", "-S=PROG"});
  EXPECT_EQ(included.out, lines({"abc", full("prog/d.bin") + " 1 Treffer"}));
}

TEST_F(ProcessFileE2E, EncodingsApplyToBothStrings) {
  // Under UNICODE a joker stands for both bytes of a UTF-16 unit, in the search and in
  // the copy of the found bytes.
  dir.write("wide.bin", std::string("\x61\x00\x12\x34\x63\x00-a\0c\0", 10));
  auto wide = run({"wide.bin", "-UNICODE", "-J", "-O=a?c", "-N=x?z"});
  EXPECT_EQ(wide.out, lines({"a?c =>x?z", full("wide.bin") + " 1 Treffer geschrieben zu " +
                                              full("wide.$$$.bin")}));
  EXPECT_EQ(dir.read("wide.$$$.bin"), std::string("\x78\x00\x12\x34\x7A\x00-a\0c\0", 10));

  // ASCII converts the typed Windows-1252 text to code page 850: \xE4 is \x84 there.
  dir.write("oem.bin", "x\x84y\xE4");
  auto oem = run({"oem.bin", "-ASCII", "-O=\xE4"});
  EXPECT_EQ(oem.out, lines({"\xE4", full("oem.bin") + " 1 Treffer"}));
}

TEST_F(ProcessFileE2E, AddendsAreAddedToTheFoundBytesWithCarry) {
  dir.write("counter.bin", std::string("ver\xFF\x12-ver\x01\x00", 12));
  // The addend 01 00 is a word with its low byte first. FF 12 becomes 00 13, as the low byte
  // overflows and carries into the high one, and 01 00 becomes 02 00.
  auto result = run({"counter.bin", "-O=ver\\??\\??", "-N=ver\\+w\\01\\00"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("counter.$$$.bin"), std::string("ver\x00\x13-ver\x02\x00", 12));
}

TEST_F(ProcessFileE2E, PatchModeNeverTouchesAFileUnderTheCopysName) {
  // The extension rule names the copy like another file; in patch mode the copy only
  // takes that name when the file cannot be replaced.
  dir.write("fw.dat", "x Trial y");
  dir.write("fw.bin", "precious other firmware");
  auto result = run({"fw.*", "-O=Trial", "-N=Final", "-P", "-E==.bin"});
  // The mask takes in both files. For fw.bin the rule yields its own name, so it is skipped;
  // fw.dat is patched, and that one hit is enough for exit code 0.
  EXPECT_EQ(result.out, lines({"Trial =>Final",
                               full("fw.bin") + " Ausgabedatei gleich Eingabedatei, \xFC"
                                                "bersprungen",
                               full("fw.dat") + " 1 Treffer geschrieben zu " + full("fw.bin")}));
  EXPECT_EQ(dir.read("fw.bin"), "precious other firmware");
  EXPECT_EQ(dir.read("fw.dat"), "x Final y");
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(ProcessFileE2E, ACopyOverTheFileItselfIsRefused) {
  dir.write("f.bin", "abc");
  // All three rules lead back to f.bin: nothing added before the extension, nothing appended, and
  // .bin replaced by .bin.
  for (const char* rule : {"-E=", "-E=+", "-E==.bin"}) {
    auto result = run({"f.bin", "-O=abc", "-N=x", rule});
    EXPECT_EQ(result.out,
              lines({"abc =>x", full("f.bin") + " Ausgabedatei gleich Eingabedatei, \xFC"
                                                "bersprungen"}))
        << rule;
    EXPECT_EQ(dir.read("f.bin"), "abc");
    EXPECT_EQ(result.exitCode, 1);
  }
}

}  // namespace
