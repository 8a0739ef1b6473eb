// Long section names from the COFF string table, on images whose table is sound and on
// images whose fields point anywhere.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "exe/exe_probe.h"
#include "exe/long_section_name.h"
#include "support/exe_image_builder.h"
#include "support/fake_file_system.h"

namespace {

using testing_support::buildPe;
using testing_support::PeImage;
using testing_support::PeImageLayout;
using testing_support::putBytes;
using testing_support::putLe32;

// Has to match the PE offset that buildPe uses by default, since the tests patch header fields
// relative to it: the symbol table pointer lies at + 12 and the symbol count at + 16, both counted
// from the signature.
constexpr uint32_t kPeOffset = 0x80;

// The long name of section i, probed from the image as a run would.
std::optional<std::string> longNameOf(const std::string& image, std::size_t i) {
  testing_support::FakeFileSystem fs;
  fs.addFile("/d/a.exe", image);
  exe::ExeAnalysis analysis(fs);
  EXPECT_EQ(exe::ExeProbe(analysis, "/d/a.exe", 'N'), 0);
  EXPECT_GT(analysis.sectionList.count(), i);
  // EXPECT_GT does not end the function, so this return keeps at(i) from being called with an
  // index past the list. The test has failed by then, so the nullopt cannot pass as a correct
  // answer.
  if (analysis.sectionList.count() <= i) return std::nullopt;
  // The name is looked up before the release, because it comes from the string table in the file,
  // not from the section header.
  auto name = exe::ExeLongSectionName(analysis, analysis.sectionList.at(i));
  exe::ExeRelease(analysis);
  return name;
}

TEST(LongSectionName, IsReadFromTheStringTableBehindTheSymbols) {
  PeImageLayout layout;
  layout.sections = {{".text", "abc"}, {".debug_info", "abc"}, {".debug_abbrev", "x"}};
  const PeImage image = buildPe(layout);
  // Offsets count from the start of the table, whose first 4 bytes hold its size, so the first
  // name is at 4. It takes 11 characters and a zero byte, which puts the second at 4 + 12 = 16.
  EXPECT_EQ(image.sectionHeader(1).substr(0, 8), std::string("/4\0\0\0\0\0\0", 8));
  EXPECT_EQ(image.sectionHeader(2).substr(0, 8), std::string("/16\0\0\0\0\0", 8));
  EXPECT_EQ(longNameOf(image.bytes, 0), std::nullopt);  // a short name stands as it is
  EXPECT_EQ(longNameOf(image.bytes, 1), ".debug_info");
  EXPECT_EQ(longNameOf(image.bytes, 2), ".debug_abbrev");
}

TEST(LongSectionName, NothingWhenTheNameOrTheTableIsNotAsItShouldBe) {
  PeImageLayout layout;
  layout.sections = {{".text", "abc"}, {".debug_info", "abc"}};
  const PeImage good = buildPe(layout);
  const std::size_t header = good.sectionTableOffset + 40;
  // Counts back from the end of the file: 12 bytes of name, 4 of table size and 2 symbol records
  // of 18 bytes. The assertion below fails if buildPe lays these out differently.
  const uint32_t symbols = static_cast<uint32_t>(good.bytes.size()) - 2 * 18 - 4 - 12;
  const std::size_t table = symbols + 2 * 18;
  ASSERT_EQ(good.bytes.substr(table + 4), std::string(".debug_info\0", 12));

  struct Case {
    const char* name;
    std::string image;
  };
  const auto with = [&good](std::size_t offset, const std::string& bytes) {
    std::string image = good.bytes;
    putBytes(image, offset, bytes);
    return image;
  };
  const auto withLe32 = [&good](std::size_t offset, uint32_t value) {
    std::string image = good.bytes;
    putLe32(image, offset, value);
    return image;
  };
  // The sound table has 4 + 12 = 16 bytes, so /16 is the first offset behind it and /3 still lies
  // in the size field. A claimed size of 8 ends inside the name, which runs from 4 to 15. With
  // 0xFFFFFFFF symbols of 18 bytes, the table offset no longer fits in 32 bits.
  const Case cases[] = {
      {"not all digits", with(header, std::string("/4x\0", 4))},
      {"no digit", with(header, std::string("/\0\0\0", 4))},
      {"something after the zero bytes", with(header, std::string("/4\0\0\0\0\0x", 8))},
      {"an offset in the size field", with(header, std::string("/3\0", 3))},
      {"an offset past the table", with(header, std::string("/16\0", 4))},
      {"an offset far past the file", with(header, "/9999999")},
      {"no symbol table", withLe32(kPeOffset + 12, 0)},
      {"a symbol table past the file", withLe32(kPeOffset + 12, 0xFFFFFFF0u)},
      {"symbols beyond any offset", withLe32(kPeOffset + 16, 0xFFFFFFFFu)},
      {"a table that claims less than the name", withLe32(table, 8)},
      {"a name without its zero byte", good.bytes.substr(0, good.bytes.size() - 1)},
      {"a table cut inside its size", good.bytes.substr(0, table + 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(longNameOf(c.image, 1), std::nullopt) << c.name;
  }
}

}  // namespace
