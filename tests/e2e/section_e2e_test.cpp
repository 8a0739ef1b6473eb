// The search confined to one section of a PE file, on images crafted in the test.
#include <gtest/gtest.h>

#include "support/exe_image_builder.h"
#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::buildPe;
using testing_support::lines;
using testing_support::PeImage;
using testing_support::PeImageLayout;
using testing_support::ProgramResult;
using testing_support::ScratchDir;

// Crafts PE images in a scratch directory, runs the program on them with -Section: and -O=abc, and
// compares the whole report with the expected lines. Hit counts act as the probe: sections hold
// different numbers of "abc", or the text also stands outside the named section, so a search of
// the wrong range changes the count. The image builder also returns the sections' raw data
// offsets, from which tests derive expected copies and dump positions. The fixture's helpers run
// the program inside the scratch directory and put its prefix before names, as the report does.
class SectionE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  ProgramResult run(const std::vector<std::string>& arguments) {
    return testing_support::runQorvit(arguments, dir.path().string());
  }
  std::string full(const std::string& name) const { return dir.prefix() + name; }

  // Three sections, each holding "abc" once; the headers hold no "abc".
  PeImage threeSections() {
    PeImageLayout layout;
    // The order counts: tests index rawDataOffsets by it, 1 for .rdata and 2 for .data.
    layout.sections = {{".text", "code abc code"}, {".rdata", "--abc--"}, {".data", "abc"}};
    return buildPe(layout);
  }
};

TEST_F(SectionE2E, OnlyTheNamedSectionIsSearchedButTheWholeFileIsCopied) {
  const PeImage image = threeSections();
  dir.write("app.exe", image.bytes);
  auto result = run({"app.exe", "-Section:.rdata", "-O=abc", "-N=XYZ"});
  EXPECT_EQ(result.out, lines({"abc =>XYZ", full("app.exe"),
                               " 1 Treffer geschrieben zu " + full("app.$$$.exe")}));
  std::string expected = image.bytes;
  // "abc" starts two bytes into "--abc--". The replacement is equally long, so every other byte,
  // including "abc" in .text and .data, must match the input.
  expected.replace(image.rawDataOffsets[1] + 2, 3, "XYZ");
  EXPECT_EQ(dir.read("app.$$$.exe"), expected);
}

TEST_F(SectionE2E, VerboseShowsAnEmptyLineAfterTheNameThenTheDumps) {
  const PeImage image = threeSections();
  dir.write("app.exe", image.bytes);
  auto result = run({"app.exe", "-Section:.data", "-O=abc", "-V"});
  const uint32_t at = image.rawDataOffsets[2];
  char offset[9];
  // The dump starts four bytes before the hit, so its offset is the section's start minus 4. Eight
  // hex digits and the terminating zero fill the nine-byte buffer.
  std::snprintf(offset, sizeof offset, "%08X", at - 4);
  EXPECT_EQ(result.out, lines({"abc", full("app.exe"), "",
                               std::string(offset) +
                                   ": 00 00 00 00  - 61 62 63  - 00 00 00 00 00 00 00 00 00 00 00 "
                                   "00 ",
                               " 1 Treffer"}));
}

TEST_F(SectionE2E, FilesWithoutTheSectionGetTheirMessage) {
  // The prefixes a-, b- and c- fix the order in which the report lists the files.
  dir.write("a-text.exe", "just text, abc");
  dir.write("b-dos.exe", testing_support::dosHeader({"MZ", 64, 1, 4, 28, 0}));
  dir.write("c-pe.exe", threeSections().bytes);
  auto result = run({"*.exe", "-Section:.bss", "-O=abc"});
  EXPECT_EQ(result.out,
            lines({"abc", full("a-text.exe"), " Ist wohl keine  EXE-Datei", full("b-dos.exe"),
                   " /Section nur f\xFCr PE-Format", full("c-pe.exe"), " Section nicht gefunden"}));
  // Though "abc" occurs in the text file and in three sections of the PE file, no hit counts,
  // hence exit code 1.
  EXPECT_EQ(result.exitCode, 1);
}

TEST_F(SectionE2E, SectionNamesCompareAllEightBytesExactly) {
  PeImageLayout layout;
  // ".textbss" fills all eight bytes and begins with ".text"; one hit against two tells which
  // section was searched. The nine-character option below must fail, not be cut to eight.
  layout.sections = {{".text", "abc"}, {".textbss", "abc abc"}};
  dir.write("app.exe", buildPe(layout).bytes);
  struct Case {
    const char* option;
    const char* report;
  };
  const Case cases[] = {
      {"-Section:.text", " 1 Treffer"},
      {"-Section:.textbss", " 2 Treffer"},
      {"-Section:.TEXT", " Section nicht gefunden"},
      {"-Section:.textbss1", " Section nicht gefunden"},
  };
  for (const auto& c : cases) {
    auto result = run({"app.exe", c.option, "-O=abc"});
    EXPECT_EQ(result.out, lines({"abc", full("app.exe"), c.report})) << c.option;
  }
}

TEST_F(SectionE2E, ALongSectionNameIsFoundThroughTheStringTable) {
  PeImageLayout layout;  // as MinGW's linker writes a DLL with debugging information
  // Both .debug names exceed eight bytes and so go to the string table. It opens with a four-byte
  // size field, which puts the first of them, .debug_info, at offset 4: the "/4" below.
  layout.sections = {
      {".text", "abc"}, {".debug_info", "abc abc"}, {".debug_abbrev", "abc abc abc"}};
  // A name shorter than 8 bytes in the string table is compared with the same zero padding.
  layout.sections.push_back({".x", "abc abc abc abc"});
  layout.sections.back().nameInStringTable = true;
  dir.write("app.dll", buildPe(layout).bytes);
  struct Case {
    const char* option;
    const char* report;
  };
  const Case cases[] = {
      {"-Section:.debug_info", " 2 Treffer"},
      {"-Section:.debug_abbrev", " 3 Treffer"},
      {"-Section:/4", " 2 Treffer"},  // the 8 bytes as written still name it
      {"-Section:.x", " 4 Treffer"},
      {"-Section:.debug_inf", " Section nicht gefunden"},
      {"-Section:.debug_info2", " Section nicht gefunden"},
  };
  for (const auto& c : cases) {
    auto result = run({"app.dll", c.option, "-O=abc"});
    EXPECT_EQ(result.out, lines({"abc", full("app.dll"), c.report})) << c.option;
  }
}

TEST_F(SectionE2E, AHitMayBeginAtTheSectionsLastByteAndRunBeyondIt) {
  PeImageLayout layout;
  layout.sections = {{".text", std::string(0x200, '.')}, {".data", "bc"}};
  // The section's last byte becomes 'a', at index 511, and "bc" opens the next section, so the
  // only "abc" straddles the border.
  layout.sections[0].data.back() = 'a';
  // The raw size equals the 512 data bytes; padding here would separate 'a' from "bc" and leave no
  // hit.
  layout.sections[0].sizeOfRawData = 0x200;
  dir.write("app.exe", buildPe(layout).bytes);
  auto result = run({"app.exe", "-Section:.text", "-O=abc"});
  EXPECT_EQ(result.out, lines({"abc", full("app.exe"), " 1 Treffer"}));
}

TEST_F(SectionE2E, SectionsBeyondTheFileOrEmptyHoldNoHit) {
  PeImageLayout layout;
  layout.sections = {{".text", "abc"}, {".far", "abc"}, {".huge", "abc"}, {".none", "abc"}};
  layout.sections[1].pointerToRawData = 0x10000;
  layout.sections[2].pointerToRawData = 0x90000000;  // beyond what 32-bit offsets reach
  // Start plus size is 0x18FFFFFFF, which in 32 bits would wrap to 0x8FFFFFFF, below the start.
  layout.sections[2].sizeOfRawData = 0xFFFFFFFF;
  layout.sections[3].sizeOfRawData = 0;
  dir.write("app.exe", buildPe(layout).bytes);
  struct Case {
    const char* option;
    const char* report;
  };
  const Case cases[] = {
      {"-Section:.far", " 0 Treffer, max Trefferzahl bei pos 65536 erreicht"},
      {"-Section:.huge", " 0 Treffer, max Trefferzahl bei pos 2415919104 erreicht"},
      {"-Section:.none", " 0 Treffer"},
  };
  for (const auto& c : cases) {
    const bool maxMessage = std::string(c.report).find("max") != std::string::npos;
    std::vector<std::string> arguments{"app.exe", c.option, "-O=abc"};
    // With a limit of zero hits the report names the position where the search stopped, here the
    // section's start: 0x10000 is 65536 and 0x90000000 is 2415919104. The empty section runs
    // without the limit and reports plain zero hits.
    if (maxMessage) arguments.push_back("-M=0");
    auto result = run(arguments);
    EXPECT_EQ(result.out, lines({"abc", full("app.exe"), c.report})) << c.option;
  }
}

}  // namespace
