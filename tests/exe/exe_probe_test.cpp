/*
 * Checks the result code of exe::ExeProbe and the state it leaves in ExeAnalysis. The table tests
 * build images in memory and send them through expectCases and probe, which use a new file system
 * and a new analysis for each image. The tests of opening, reading and closing drive ExeAnalysis
 * directly and use the fault hook of FakeFileSystem to record operations, make one fail or change
 * the file in between. In these tests 10 stands for a failed open, 20 for a refused DOS header, 24
 * and 26 for refused NE headers and 30 for a file that shrank after the open. The reader stays
 * open in the analysis until ExeRelease or the next probe, so tests that reuse an analysis depend
 * on the order of their calls.
 */
#include "exe/exe_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/errors.h"
#include "support/exe_image_builder.h"
#include "support/fake_file_system.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::DosHeaderFields;
using testing_support::FakeFileSystem;
using testing_support::FakeOperation;

// The path has to be the same in addFile and ExeProbe, since the fake file system finds the
// content by it.
const char* const kFile = "/probe/file.exe";

// Holds plain copies, so it stays valid after the analysis and the file system of probe are gone.
struct Probed {
  int32_t result;
  exe::ExeKind kind;
};

// The probe leaves its reader open, so analysis is declared after fs: locals are destroyed in
// reverse order, and the reader goes before the file system it reads from.
Probed probe(const std::string& content) {
  FakeFileSystem fs;
  fs.addFile(kFile, content);
  exe::ExeAnalysis analysis(fs);
  const int32_t result = exe::ExeProbe(analysis, kFile, 'N');
  return {result, analysis.kind};
}

// The tables give a kind where the result is 0 and leave it empty for a refused header, where the
// result code alone is compared.
struct ProbeCase {
  const char* what;
  std::string content;
  int32_t result;
  std::optional<exe::ExeKind> kind;  ///< checked when set
};

// Uses EXPECT and not ASSERT, so one failing row does not hide the rows after it; the text in what
// tells which row failed.
void expectCases(const std::vector<ProbeCase>& cases) {
  for (const ProbeCase& c : cases) {
    const Probed probed = probe(c.content);
    EXPECT_EQ(probed.result, c.result) << c.what;
    if (c.kind) {
      EXPECT_EQ(probed.kind, *c.kind) << c.what;
    }
  }
}

// A 64-byte DOS program: 1 page, 64 bytes in it, 2 header paragraphs, relocations at 28.
DosHeaderFields plainDos() {
  // These values pass the checks, so a test that changes one field sees the effect of that field
  // alone. The image size is (1 - 1) * 512 + 64 = 64 bytes, exactly the size of the file, and
  // relocations below 64 make it a plain DOS program.
  DosHeaderFields layout;
  layout.lastPageBytes = 64;
  layout.pages = 1;
  layout.headerParagraphs = 2;
  layout.relocationOffset = 28;
  layout.extendedHeaderOffset = 0;
  return layout;
}

// Takes the change as a callable so that a table row can hold its altered field inline. The file
// size is separate from the header fields because the probe compares the declared image size with
// it; the zero bytes after the header are just filling.
template <typename Change>
std::string dosWith(Change change, std::size_t fileSize = 64) {
  DosHeaderFields layout = plainDos();
  change(layout);
  std::string image = testing_support::dosHeader(layout);
  image.resize(fileSize, '\0');
  return image;
}

// Rows sit on both sides of each limit: 63 and 64 bytes of file, relocations at 27 and at 63, 1
// and 2 header paragraphs. A relocation offset of 0 is accepted although 1 to 27 are not, so the
// check cannot be reduced to a single lower bound.
TEST(ExeProbe, DosHeaderChecks) {
  const auto same = [](DosHeaderFields&) {};
  expectCases({
      {"empty file", "", 20, {}},
      {"63 bytes", dosWith(same).substr(0, 63), 20, {}},
      {"64-byte DOS program", dosWith(same), 0, exe::ExeKind::Dos},
      {"ZM", dosWith([](DosHeaderFields& s) { s.signature = "ZM"; }), 0, exe::ExeKind::Dos},
      {"MM", dosWith([](DosHeaderFields& s) { s.signature = "MM"; }), 20, {}},
      {"mz", dosWith([](DosHeaderFields& s) { s.signature = "mz"; }), 20, {}},
      {"relocations at 0", dosWith([](DosHeaderFields& s) { s.relocationOffset = 0; }), 0,
       exe::ExeKind::Dos},
      {"relocations at 1", dosWith([](DosHeaderFields& s) { s.relocationOffset = 1; }), 20, {}},
      {"relocations at 27", dosWith([](DosHeaderFields& s) { s.relocationOffset = 27; }), 20, {}},
      {"relocations at 63", dosWith([](DosHeaderFields& s) { s.relocationOffset = 63; }), 0,
       exe::ExeKind::Dos},
      {"1 header paragraph", dosWith([](DosHeaderFields& s) { s.headerParagraphs = 1; }), 20, {}},
      {"0 header paragraphs", dosWith([](DosHeaderFields& s) { s.headerParagraphs = 0; }), 20, {}},
      {"no pages, nothing in the last",
       dosWith([](DosHeaderFields& s) {
         // Declares 0 * 512 = 0 bytes. This is refused, while the negative size of the next row
         // gets through, so the two rows must stay apart.
         s.pages = 0;
         s.lastPageBytes = 0;
       }),
       20,
       {}},
      {"no pages, 100 in the last: image of -412 bytes passes", dosWith([](DosHeaderFields& s) {
         // The last page is counted as partly filled: (0 - 1) * 512 + 100 = -412. The size has to
         // be computed as a signed number for this result; as an unsigned one it would be far
         // larger than the 64-byte file and give 20.
         s.pages = 0;
         s.lastPageBytes = 100;
       }),
       0, exe::ExeKind::Dos},
      {"image one byte larger than the file",
       dosWith([](DosHeaderFields& s) { s.lastPageBytes = 65; }),
       20,
       {}},
      {"two full pages in a 1023-byte file",
       dosWith(
           [](DosHeaderFields& s) {
             // A last-page count of 0 means that the last page is full, so the image has 2 * 512 =
             // 1024 bytes, one more than the file holds.
             s.pages = 2;
             s.lastPageBytes = 0;
           },
           1023),
       20,
       {}},
      {"two full pages in a 1024-byte file",
       dosWith(
           [](DosHeaderFields& s) {
             // The same 1024 bytes now equal the file size, which shows that the limit itself is
             // still accepted.
             s.pages = 2;
             s.lastPageBytes = 0;
           },
           1024),
       0, exe::ExeKind::Dos},
      {"largest image the fields can declare",
       dosWith([](DosHeaderFields& s) {
         // Declares (65535 - 1) * 512 + 65535 = 33618943 bytes. The sum needs more than 16 bits;
         // cut down to 16 it could look small enough for the file.
         s.pages = 0xFFFF;
         s.lastPageBytes = 0xFFFF;
       }),
       20,
       {}},
  });
}

// Leaves the relocation offset at the builder's default, which leads the probe on to the extended
// header; a value below 64 would end the probe at the DOS kind.
std::string withExtendedHeader(const std::string& bytes, uint32_t offset = 64) {
  DosHeaderFields layout;
  layout.extendedHeaderOffset = offset;
  return testing_support::mzWithExtendedHeader(bytes, layout);
}

// Puts no header at the offset. The filling of P bytes forms no known signature, so a probe that
// reads somewhere in it by mistake finds at most "PP".
std::string withExtendedOffset(uint32_t offset, std::size_t fileSize) {
  DosHeaderFields layout;
  layout.extendedHeaderOffset = offset;
  std::string image = testing_support::dosHeader(layout);
  image.resize(fileSize, 'P');
  return image;
}

// Two bytes decide the kind, and their case and order count. A PE signature at the very end of the
// file still gives PE with result 0, although no file header follows it. An unknown signature is
// no error either: the result is 0 with kind None.
TEST(ExeProbe, ExtendedHeaderSignatures) {
  DosHeaderFields zm;
  zm.signature = "ZM";
  DosHeaderFields lowRelocations;
  lowRelocations.relocationOffset = 63;
  expectCases({
      {"PE and two bytes", withExtendedHeader(std::string("PE\x12\x34", 4)), 0, exe::ExeKind::PE},
      {"PE as the last two bytes", withExtendedHeader("PE"), 0, exe::ExeKind::PE},
      {"pe", withExtendedHeader(std::string("pe\0\0", 4)), 0, exe::ExeKind::None},
      {"NE", withExtendedHeader("NE" + std::string(62, '\0')), 0, exe::ExeKind::NE},
      {"LE", withExtendedHeader("LE"), 0, exe::ExeKind::LE},
      {"LX", withExtendedHeader("LX"), 0, exe::ExeKind::LX},
      {"W3", withExtendedHeader("W3"), 0, exe::ExeKind::W3},
      {"MP", withExtendedHeader("MP"), 0, exe::ExeKind::MP},
      {"EP", withExtendedHeader("EP"), 0, exe::ExeKind::None},
      {"P and the end of the file", withExtendedHeader("P"), 0, exe::ExeKind::None},
      {"ZM leads to the extended header too", testing_support::mzWithExtendedHeader("PE", zm), 0,
       exe::ExeKind::PE},
      {"relocations below 64: a PE header is never looked at",
       testing_support::mzWithExtendedHeader("PE", lowRelocations), 0, exe::ExeKind::Dos},
  });
}

// An offset that leads nowhere is not an error: the result stays 0 and the kind None, unlike the
// DOS kind of a file whose relocations lie below 64. The large values check that the offset is not
// taken for a negative position.
TEST(ExeProbe, ExtendedHeaderOffsetsOutsideTheFile) {
  expectCases({
      {"offset 0", withExtendedOffset(0, 100), 0, exe::ExeKind::None},
      {"offset at the end of the file", withExtendedOffset(100, 100), 0, exe::ExeKind::None},
      {"offset one past the end", withExtendedOffset(101, 100), 0, exe::ExeKind::None},
      {"offset negative as a signed value", withExtendedOffset(0x80000000, 100), 0,
       exe::ExeKind::None},
      {"offset FFFFFFFF", withExtendedOffset(0xFFFFFFFF, 100), 0, exe::ExeKind::None},
      {"offset 1: inside the DOS header", withExtendedOffset(1, 100), 0, exe::ExeKind::None},
  });
}

TEST(ExeProbe, HeadersOfFilesOf4GiBAndMoreAreFoundAtTheirFullOffsets) {
  // The headers of a PE image (which begin 0x80 bytes into it) moved to offset `at` of a
  // sparse file.
  testing_support::PeImageLayout layout;
  // One section is enough: its name, read back at the end, proves that the table was found at the
  // right place and not just the PE signature.
  layout.sections = {{".text", "code"}};
  const std::string pe = testing_support::buildPe(layout).bytes.substr(0x80);
  struct Case {
    const char* what;
    int64_t size;
    uint32_t at;
  };
  // In the first row the size is 0x100000040, whose low half 0x40 is less than 0x80, so a size cut
  // to 32 bits would put the header outside the file. In the second, the 24 bytes of signature and
  // file header already end at 0xFFFFFFF0 + 24 = 0x100000008, so the table offset must be added up
  // in 64 bits.
  const Case cases[] = {
      {"a size whose low 32 bits lie below the offset", (int64_t{1} << 32) + 0x40, 0x80},
      {"headers 16 bytes below 4 GiB, the section table beyond", int64_t{5} << 30, 0xFFFFFFF0},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    DosHeaderFields dos;
    dos.extendedHeaderOffset = c.at;
    // Just the two given pieces have content, the DOS header at 0 and the PE headers at c.at, so
    // the test need not build gigabytes of data.
    fs.addSparseFile(kFile, c.size, {{0, testing_support::dosHeader(dos)}, {c.at, pe}});
    exe::ExeAnalysis analysis(fs);
    EXPECT_EQ(exe::ExeProbe(analysis, kFile, 'N'), 0) << c.what;
    EXPECT_EQ(analysis.kind, exe::ExeKind::PE) << c.what;
    ASSERT_EQ(analysis.sectionList.count(), 1u) << c.what;
    EXPECT_EQ(analysis.sectionList.at(0).name(), std::string(".text\0\0\0", 8)) << c.what;
  }
}

std::string ne(uint16_t entryTableLength, uint16_t initialCodeSegment, uint16_t segmentCount) {
  return testing_support::neImage({entryTableLength, initialCodeSegment, segmentCount});
}

// The entry table limit works in whole groups of 3 bytes: 27002 / 3 is 9000 and passes, 27003 / 3
// is 9001 and gives 26. The entry table is judged before the code segment, as the row that breaks
// both rules gives 26 and not 24.
TEST(ExeProbe, NeHeaderChecks) {
  // Code segment 5 of 4 would give 24 in a complete header. With the last byte gone the checks are
  // skipped and the file still counts as NE.
  std::string truncated = ne(0, 5, 4);
  truncated.resize(truncated.size() - 1);
  expectCases({
      {"code segment 5 of 4", ne(0, 5, 4), 24, {}},
      {"code segment 4 of 4", ne(0, 4, 4), 0, exe::ExeKind::NE},
      {"code segment 0 of 0", ne(0, 0, 0), 0, exe::ExeKind::NE},
      {"code segment FFFF of FFFE", ne(0, 0xFFFF, 0xFFFE), 24, {}},
      {"entry table 3 * 9000 + 2", ne(3 * 9000 + 2, 1, 1), 0, exe::ExeKind::NE},
      {"entry table 3 * 9000 + 3", ne(3 * 9000 + 3, 1, 1), 26, {}},
      {"entry table too long and code segment beyond", ne(3 * 9000 + 3, 5, 4), 26, {}},
      {"entry table FFFF", ne(0xFFFF, 1, 1), 26, {}},
      {"NE header cut short: no checks", truncated, 0, exe::ExeKind::NE},
  });
}

// Records every file operation the probe asks for, in order.
struct RecordingFileSystem {
  FakeFileSystem fs;
  std::vector<FakeOperation> operations;
  // While this is set, operations of that kind fail with EIO; tests set and reset it between
  // calls.
  std::optional<FakeOperation> failing;

  // The hook captures this, so the struct must stay where it was built: in a copy, the hook would
  // still write to the original. An operation is recorded before it is made to fail, so failed
  // ones are in the list too.
  RecordingFileSystem() {
    fs.fault = [this](FakeOperation operation) {
      operations.push_back(operation);
      return failing && *failing == operation ? EIO : 0;
    };
  }
  // Gives the first match, or -1 when there is none. As -1 is less than every real index, rule it
  // out before comparing the order of two operations.
  std::ptrdiff_t indexOf(FakeOperation operation) const {
    auto it = std::find(operations.begin(), operations.end(), operation);
    return it == operations.end() ? -1 : it - operations.begin();
  }
};

TEST(ExeProbe, FilesThatCannotBeOpenedGive10) {
  RecordingFileSystem recording;
  recording.fs.addDirectory("/probe/dir");
  exe::ExeAnalysis analysis(recording.fs);
  EXPECT_EQ(exe::ExeProbe(analysis, "/probe/missing.exe", 'N'), 10);
  EXPECT_EQ(exe::ExeProbe(analysis, "/probe/dir", 'N'), 10);
  // The reader of a failed open stays, closed, until it is released.
  ASSERT_NE(analysis.probeFile, nullptr);
  EXPECT_FALSE(analysis.probeFile->isOpen());

  recording.fs.addFile("/probe/locked.exe", testing_support::dosHeader());
  recording.failing = FakeOperation::kOpen;
  EXPECT_EQ(exe::ExeProbe(analysis, "/probe/locked.exe", 'N'), 10);
}

TEST(ExeProbe, AFileCutShortAfterItWasOpenedGives30) {
  FakeFileSystem fs;
  fs.addFile(kFile, testing_support::dosHeader());
  // The file has its full 64 bytes when it is opened, so the size check that gives 20 passes. The
  // hook shrinks it to 2 bytes at the read and returns 0, so the read itself reports no error but
  // comes up short.
  fs.fault = [&fs](FakeOperation operation) {
    if (operation == FakeOperation::kRead) fs.setContent(kFile, "MZ");
    return 0;
  };
  exe::ExeAnalysis analysis(fs);
  EXPECT_EQ(exe::ExeProbe(analysis, kFile, 'N'), 30);
}

TEST(ExeProbe, KeepsACopyOfTheDosHeader) {
  const std::string image = withExtendedHeader("LX" + std::string(100, '\x5A'));
  FakeFileSystem fs;
  fs.addFile(kFile, image);
  exe::ExeAnalysis analysis(fs);
  ASSERT_EQ(exe::ExeProbe(analysis, kFile, 'N'), 0);
  EXPECT_EQ(std::string(analysis.dosHeader, analysis.dosHeader + 64), image.substr(0, 64));
  EXPECT_EQ(analysis.extendedHeaderOffset, 64u);
}

TEST(ExeProbe, EveryProbeStartsWithNoKindAndReleasesThePreviousReader) {
  RecordingFileSystem recording;
  recording.fs.addFile("/probe/a.exe", withExtendedHeader("PE" + std::string(300, '\0')));
  recording.fs.addFile("/probe/b.exe", dosWith([](DosHeaderFields&) {}));
  exe::ExeAnalysis analysis(recording.fs);

  ASSERT_EQ(exe::ExeProbe(analysis, "/probe/a.exe", 'N'), 0);
  EXPECT_EQ(analysis.kind, exe::ExeKind::PE);
  ASSERT_TRUE(analysis.probeFile && analysis.probeFile->isOpen())
      << "the reader stays open after the probe";

  // Drops the operations of the first probe, so that the first kOpen found below belongs to the
  // second file.
  recording.operations.clear();
  ASSERT_EQ(exe::ExeProbe(analysis, "/probe/b.exe", 'N'), 0);
  EXPECT_EQ(analysis.kind, exe::ExeKind::Dos);
  ASSERT_NE(recording.indexOf(FakeOperation::kClose), -1);
  EXPECT_LT(recording.indexOf(FakeOperation::kClose), recording.indexOf(FakeOperation::kOpen))
      << "the first file is closed before the second is opened";

  // The kind was Dos before this call, so None shows that it is reset even when the open fails.
  EXPECT_EQ(exe::ExeProbe(analysis, "/probe/missing.exe", 'N'), 10);
  EXPECT_EQ(analysis.kind, exe::ExeKind::None);

  // The list covers the second and third probe; a probe must not create, write or replace files.
  for (const FakeOperation operation : recording.operations) {
    EXPECT_TRUE(operation != FakeOperation::kCreate && operation != FakeOperation::kWrite &&
                operation != FakeOperation::kReplace)
        << operation;
  }
}

TEST(ExeProbe, ReleaseClosesTheProbedFile) {
  RecordingFileSystem recording;
  recording.fs.addFile(kFile, dosWith([](DosHeaderFields&) {}));
  exe::ExeAnalysis analysis(recording.fs);
  exe::ExeRelease(analysis);  // nothing to release yet
  ASSERT_EQ(exe::ExeProbe(analysis, kFile, 'N'), 0);

  // Cleared so that the close is the one entry expected; the second release must add nothing to
  // it.
  recording.operations.clear();
  exe::ExeRelease(analysis);
  EXPECT_EQ(analysis.probeFile, nullptr);
  EXPECT_EQ(recording.operations, std::vector<FakeOperation>{FakeOperation::kClose});
  exe::ExeRelease(analysis);
  EXPECT_EQ(recording.operations.size(), 1u);
}

TEST(ExeProbe, AFailedCloseIsRaisedAndTheReaderIsGoneAllTheSame) {
  RecordingFileSystem recording;
  recording.fs.addFile(kFile, dosWith([](DosHeaderFields&) {}));
  exe::ExeAnalysis analysis(recording.fs);
  ASSERT_EQ(exe::ExeProbe(analysis, kFile, 'N'), 0);

  // The reader must be dropped although its close throws; otherwise the next probe would try to
  // close it again.
  recording.failing = FakeOperation::kClose;
  EXPECT_THROW(exe::ExeRelease(analysis), platform::IoError);
  EXPECT_EQ(analysis.probeFile, nullptr);

  recording.failing.reset();
  // Opens a new reader, which the next probe has to release first and so meets the failing close.
  EXPECT_EQ(exe::ExeProbe(analysis, kFile, 'N'), 0);
  recording.failing = FakeOperation::kClose;
  EXPECT_THROW((void)exe::ExeProbe(analysis, kFile, 'N'), platform::IoError)
      << "the release at the start of a probe raises it as well";
}

TEST(ExeProbe, ReadsRealFilesOnDisk) {
  testing_support::ScratchDir scratch;
  const std::string directory = scratch.mkdir("dir");
  const std::string pe = scratch.write(
      "prog.exe", testing_support::buildPe({{{".text", "code"}, {".data", "data"}}}).bytes);
  // Built without a file system of its own, the analysis works on the real files in the scratch
  // directory.
  exe::ExeAnalysis analysis;
  EXPECT_EQ(exe::ExeProbe(analysis, directory, 'N'), 10);
  EXPECT_EQ(exe::ExeProbe(analysis, scratch.prefix() + "missing.exe", 'N'), 10);
  ASSERT_EQ(exe::ExeProbe(analysis, pe, 'N'), 0);
  EXPECT_EQ(analysis.kind, exe::ExeKind::PE);
  ASSERT_EQ(analysis.sectionList.count(), 2u);
  EXPECT_EQ(analysis.sectionList.at(1).name(), std::string(".data\0\0\0", 8));
  exe::ExeRelease(analysis);
}

}  // namespace
