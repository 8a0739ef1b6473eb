/*
 * Checks the section list and header copy that a probe of a PE file leaves in ExeAnalysis, against
 * images from buildPe whose header bytes and data offsets are known. Most tests go through Prober,
 * which keeps one analysis over several images, so that leftovers of an earlier file would show.
 * The table is expected at the PE offset + 24 + SizeOfOptionalHeader, with 40 bytes per section.
 * Files that end early or have offsets out of range still probe as PE with result 0 and just have
 * fewer entries. Two tests also call ExeAnalysePE directly, with extreme offsets and after the
 * reader was released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe/exe_probe.h"
#include "exe/pe_analysis.h"
#include "support/exe_image_builder.h"
#include "support/fake_file_system.h"

namespace {

using testing_support::buildPe;
using testing_support::FakeFileSystem;
using testing_support::PeImage;
using testing_support::PeImageLayout;

// Gives the raw header bytes, so that a comparison also covers fields without an accessor of their
// own.
std::string entryBytes(const exe::TPESectionHeader& entry) {
  return std::string(entry.bytes.begin(), entry.bytes.end());
}

std::vector<std::string> names(const exe::TPESectionList& list) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < list.count(); ++i) result.push_back(list.at(i).name());
  return result;
}

// The name must have at most 8 characters: for a longer one, 8 - size() wraps around to a huge
// unsigned count.
std::string padded(const std::string& name) { return name + std::string(8 - name.size(), '\0'); }

// Probes images one after the other with the same state, as a run does.
struct Prober {
  FakeFileSystem fs;
  // Must stay below fs, since members are initialised in the order of their declaration and this
  // one takes fs.
  exe::ExeAnalysis analysis{fs};
  int probes = 0;

  // The ASSERT macros need a void function and end just this one, so the calling test goes on
  // after a failure here. A new name for each image leaves the file alone that the previous reader
  // still has open.
  void probe(const std::string& image) {
    const std::string name = "/pe/file" + std::to_string(++probes) + ".exe";
    fs.addFile(name, image);
    ASSERT_EQ(exe::ExeProbe(analysis, name, 'N'), 0);
    ASSERT_EQ(analysis.kind, exe::ExeKind::PE);
  }
};

TEST(PeAnalysis, KeepsEverySectionHeaderByteForByteInTableOrder) {
  PeImageLayout layout;
  layout.sections = {{".text", "code bytes"}, {".data", "data"}, {".rsrc", std::string(700, 'r')}};
  const PeImage image = buildPe(layout);
  Prober prober;
  prober.probe(image.bytes);

  const exe::TPESectionList& list = prober.analysis.sectionList;
  ASSERT_EQ(list.count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entryBytes(list.at(i)), image.sectionHeader(i)) << i;
    EXPECT_EQ(list.at(i).pointerToRawData(), image.rawDataOffsets[i]) << i;
  }
  EXPECT_EQ(names(list),
            (std::vector<std::string>{padded(".text"), padded(".data"), padded(".rsrc")}));
  // The raw size is the padded one: 700 bytes of data fill two blocks of 512.
  EXPECT_EQ(list.at(2).sizeOfRawData(), 1024u);
  EXPECT_EQ(image.bytes.substr(list.at(2).pointerToRawData(), 700), std::string(700, 'r'));
  // 24 bytes are the 4 of the PE signature and the 20 of the COFF file header.
  EXPECT_EQ(std::string(prober.analysis.peHeader, prober.analysis.peHeader + 24),
            image.bytes.substr(layout.peOffset, 24));
}

TEST(PeAnalysis, NamesAreKeptAsTheirEightBytes) {
  PeImageLayout layout;
  // The first name fills its 8 bytes and has no closing zero, so code that treats names as C
  // strings would run on into the next field.
  layout.sections = {{".longest", "a"}, {"", "b"}, {".same", "c"}, {".same", "d"}};
  Prober prober;
  prober.probe(buildPe(layout).bytes);
  EXPECT_EQ(names(prober.analysis.sectionList),
            (std::vector<std::string>{".longest", std::string(8, '\0'), padded(".same"),
                                      padded(".same")}));
  // One byte of data takes up a whole block of 512 bytes in the file, so the data of the second
  // .same begin 512 further on.
  EXPECT_EQ(prober.analysis.sectionList.at(3).pointerToRawData(),
            prober.analysis.sectionList.at(2).pointerToRawData() + 512)
      << "both sections of the same name stay, in table order";
}

TEST(PeAnalysis, TableLayouts) {
  struct Case {
    const char* what;
    PeImageLayout layout;
    std::size_t entries;
  };
  PeImageLayout noSections;
  PeImageLayout noOptionalHeader;
  // With a size of 0 the table begins right at the PE offset + 24; the optional header must not be
  // assumed to exist.
  noOptionalHeader.sizeOfOptionalHeader = 0;
  noOptionalHeader.sections = {{".text", "x"}, {".data", "y"}};
  PeImageLayout oddSignature;
  oddSignature.signature = std::string("PE\xff\x01", 4);
  oddSignature.sections = {{".text", "x"}};
  PeImageLayout pe32Plus;
  // The optional header of PE32+ has 240 bytes with its 16 data directories, so the table begins
  // further on; its place must come from this field, not from a fixed size.
  pe32Plus.sizeOfOptionalHeader = 240;
  pe32Plus.machine = 0x8664;
  pe32Plus.sections = {{".text", "x"}, {".pdata", "y"}, {".reloc", "z"}};
  PeImageLayout farOut;
  farOut.peOffset = 0x3000;  // beyond the first window of the reader
  farOut.sections = {{".text", "x"}, {".data", "y"}};

  const Case cases[] = {
      {"no sections", noSections, 0},
      {"SizeOfOptionalHeader 0: the table follows the file header", noOptionalHeader, 2},
      {"any two bytes after PE", oddSignature, 1},
      {"PE32+", pe32Plus, 3},
      {"PE header beyond the first 8192 bytes", farOut, 2},
  };
  for (const Case& c : cases) {
    const PeImage image = buildPe(c.layout);
    Prober prober;
    prober.probe(image.bytes);
    ASSERT_EQ(prober.analysis.sectionList.count(), c.entries) << c.what;
    for (std::size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ(entryBytes(prober.analysis.sectionList.at(i)), image.sectionHeader(i)) << c.what;
    }
  }
}

TEST(PeAnalysis, AFileThatEndsInsideTheHeadersKeepsWhatWasReadInFull) {
  PeImageLayout layout;
  layout.sections = {{".text", "x"}, {".data", "y"}, {".rsrc", "z"}};
  const PeImage image = buildPe(layout);
  const std::size_t x = layout.peOffset;
  struct Case {
    const char* what;
    std::size_t fileSize;
    std::size_t entries;
  };
  // A header of which some bytes are missing is dropped, not filled up: 90 bytes of table give 90
  // / 40 = 2 entries, 39 bytes give none. Prober::probe also asserts result 0 and kind PE for each
  // of these files.
  const Case cases[] = {
      {"ends 10 bytes into the third header", image.sectionTableOffset + 80 + 10, 2},
      {"ends right after the second header", image.sectionTableOffset + 80, 2},
      {"ends one byte short of the first header", image.sectionTableOffset + 39, 0},
      {"ends inside the COFF file header", x + 10, 0},
      {"ends inside the first 112 bytes of the optional header", x + 24 + 111, 0},
      {"holds the first 112 bytes of the optional header only", x + 24 + 112, 0},
  };
  for (const Case& c : cases) {
    Prober prober;
    prober.probe(image.bytes.substr(0, c.fileSize));
    ASSERT_EQ(prober.analysis.sectionList.count(), c.entries) << c.what;
    for (std::size_t i = 0; i < c.entries; ++i) {
      EXPECT_EQ(entryBytes(prober.analysis.sectionList.at(i)), image.sectionHeader(i)) << c.what;
    }
  }
}

TEST(PeAnalysis, EveryAnalysisRefillsTheList) {
  PeImageLayout first;
  first.sections = {{".one", "1"}, {".two", "2"}, {".three", "3"}};
  PeImageLayout second;
  second.sections = {{".only", "o"}};
  PeImageLayout cutShort = first;
  // Another machine value makes this header differ from the first file's, so bytes left over from
  // there would be noticed.
  cutShort.machine = 0x8664;
  // Leaves 20 of the 24 header bytes. The missing last four hold SizeOfOptionalHeader and the
  // characteristics, which the copy must show as zero and not with the values of the file before.
  const std::string unreadable = buildPe(cutShort).bytes.substr(0, first.peOffset + 20);

  Prober prober;
  prober.probe(buildPe(first).bytes);
  ASSERT_EQ(prober.analysis.sectionList.count(), 3u);
  prober.probe(buildPe(second).bytes);
  EXPECT_EQ(names(prober.analysis.sectionList), std::vector<std::string>{padded(".only")});
  prober.probe(unreadable);
  EXPECT_EQ(prober.analysis.sectionList.count(), 0u);
  EXPECT_EQ(std::string(prober.analysis.peHeader, prober.analysis.peHeader + 24),
            unreadable.substr(first.peOffset) + std::string(4, '\0'))
      << "nothing of the earlier file remains in the header copy";
}

TEST(PeAnalysis, TheListGrowsOnlyByTheHeadersTheFileHolds) {
  PeImageLayout layout;
  layout.sections = {{".text", "x"}};
  // The header claims the largest count the 16-bit field can hold, while the file has room for far
  // fewer; the count alone must not decide the length of the list.
  layout.numberOfSections = 65535;
  layout.fileAlignment = 1;
  const PeImage image = buildPe(layout);
  Prober prober;
  prober.probe(image.bytes);
  // Whatever follows the table is read as further headers until the file ends.
  EXPECT_EQ(prober.analysis.sectionList.count(),
            (image.bytes.size() - image.sectionTableOffset) / 40);

  std::string full = image.bytes.substr(0, image.sectionTableOffset);
  // Builds a table that really holds the claimed 65535 headers, 2621400 bytes in all. The index
  // goes into the first four bytes, so that each header is different and the last entry proves
  // that none was lost or moved.
  for (uint32_t i = 0; i < 65535; ++i) {
    std::string header(40, '\0');
    testing_support::putLe32(header, 0, i);
    full += header;
  }
  prober.probe(full);
  ASSERT_EQ(prober.analysis.sectionList.count(), 65535u);
  EXPECT_EQ(entryBytes(prober.analysis.sectionList.at(65534)), full.substr(full.size() - 40));
}

TEST(PeAnalysis, OffsetsBeyondWhatAFileOffsetCanHoldReadNothing) {
  PeImageLayout layout;
  layout.sections = {{".text", "x"}};
  PeImage image = buildPe(layout);
  // Sets NumberOfSections at + 6 and SizeOfOptionalHeader at + 20 to their maximum, which moves
  // the table start to the PE offset + 24 + 65535, far behind the end of this small file.
  testing_support::putLe16(image.bytes, layout.peOffset + 6, 0xFFFF);
  testing_support::putLe16(image.bytes, layout.peOffset + 20, 0xFFFF);
  Prober prober;
  prober.probe(image.bytes);
  EXPECT_EQ(prober.analysis.sectionList.count(), 0u) << "the table would start past the end";

  // The values lie around the limits of signed and unsigned 32-bit numbers: 0x7FFFFFF0 + 24
  // already exceeds the signed range. The reader of the probe above is still open, so the offset
  // is the reason that nothing is read.
  for (uint32_t x : {0x7FFFFFF0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    exe::ExeAnalysePE(prober.analysis, x);
    EXPECT_EQ(prober.analysis.sectionList.count(), 0u) << x;
  }
}

TEST(PeAnalysis, WithoutAReaderTheListIsEmptied) {
  PeImageLayout layout;
  layout.sections = {{".text", "x"}};
  Prober prober;
  prober.probe(buildPe(layout).bytes);
  // Takes the reader away after the probe has filled the list, so the call below has nothing to
  // read from and must still drop the .text entry.
  exe::ExeRelease(prober.analysis);
  exe::ExeAnalysePE(prober.analysis, layout.peOffset);
  EXPECT_EQ(prober.analysis.sectionList.count(), 0u);
}

}  // namespace
