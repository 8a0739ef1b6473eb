// The section list of real PE files that nobody here wrote, the Windows DLLs of Debian's
// wine64 package, checked against what MinGW's objdump reads from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "exe/exe_probe.h"
#include "exe/long_section_name.h"
#include "utility/little_endian.h"

namespace {

namespace fs = std::filesystem;

const char* const kObjdump = "x86_64-w64-mingw32-objdump";
const char* const kWineDirectories[] = {
    "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
    "/usr/lib/x86_64-linux-gnu/wine/i386-windows",
};

// One row of `objdump -h`.
struct ObjdumpSection {
  std::string name;
  uint32_t size = 0;
  uint32_t fileOffset = 0;
  bool hasContents = false;
};

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

bool objdumpAvailable() {
  return commandOutput(std::string(kObjdump) + " --version 2>/dev/null").find("GNU objdump") !=
         std::string::npos;
}

// Rows look like "  3 .rdata  000030a0  <VMA>  <LMA>  00033000  2**4", and the next line
// holds the flags.
std::vector<ObjdumpSection> objdumpSections(const std::string& path) {
  std::istringstream lines(commandOutput(std::string(kObjdump) + " -h '" + path + "' 2>&1"));
  std::vector<ObjdumpSection> sections;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string index, name, size, vma, lma, offset, alignment;
    if (!(fields >> index >> name >> size >> vma >> lma >> offset >> alignment)) continue;
    if (!std::all_of(index.begin(), index.end(), ::isdigit) || alignment.rfind("2**", 0) != 0) {
      continue;
    }
    ObjdumpSection section;
    section.name = name;
    section.size = static_cast<uint32_t>(std::stoul(size, nullptr, 16));
    section.fileOffset = static_cast<uint32_t>(std::stoul(offset, nullptr, 16));
    std::string flags;
    std::getline(lines, flags);
    section.hasContents = flags.find("CONTENTS") != std::string::npos;
    sections.push_back(section);
  }
  return sections;
}

// The name as objdump shows it: the long one from the string table where there is one.
std::string sectionName(exe::ExeAnalysis& analysis, const exe::TPESectionHeader& entry) {
  if (auto longName = exe::ExeLongSectionName(analysis, entry)) return *longName;
  std::string name = entry.name();
  name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
  return name;
}

struct Coverage {
  int files = 0;
  int sections = 0;
  int sizesShownAsVirtual = 0;
  int withoutRawData = 0;
  int longNames = 0;
};

void compareWithObjdump(const std::string& path, Coverage& coverage) {
  SCOPED_TRACE(path);
  const std::vector<ObjdumpSection> expected = objdumpSections(path);
  ASSERT_FALSE(expected.empty()) << "objdump lists no section";

  exe::ExeAnalysis analysis;
  ASSERT_EQ(exe::ExeProbe(analysis, path, 'N'), 0);
  ASSERT_EQ(analysis.kind, exe::ExeKind::PE);
  const exe::TPESectionList& list = analysis.sectionList;
  ASSERT_EQ(list.count(), expected.size());
  const uint64_t fileSize = fs::file_size(path);

  for (std::size_t i = 0; i < list.count(); ++i) {
    const exe::TPESectionHeader& entry = list.at(i);
    const ObjdumpSection& dump = expected[i];
    SCOPED_TRACE(dump.name);
    EXPECT_EQ(sectionName(analysis, entry), dump.name);
    if (entry.name()[0] == '/') ++coverage.longNames;
    EXPECT_EQ(entry.pointerToRawData(), dump.fileOffset);
    EXPECT_EQ(entry.sizeOfRawData() != 0, dump.hasContents);

    // BFD shows the virtual size instead of the raw size when the raw data are padded
    // beyond it, and for a section without raw data.
    if (entry.sizeOfRawData() != dump.size) {
      EXPECT_EQ(dump.size, entry.virtualSize());
      EXPECT_TRUE(entry.sizeOfRawData() > entry.virtualSize() || entry.sizeOfRawData() == 0)
          << "objdump would show the raw size " << entry.sizeOfRawData();
      ++coverage.sizesShownAsVirtual;
    }
    if (entry.sizeOfRawData() == 0) ++coverage.withoutRawData;
    ++coverage.sections;
  }

  // The raw size checked against objdump's offsets: these linkers lay the raw data out
  // back to back, so each section's data end where the next section's begin, and the last
  // at the end of the file or at the symbol table behind them.
  std::vector<std::size_t> withData;
  for (std::size_t i = 0; i < list.count(); ++i) {
    if (expected[i].hasContents) withData.push_back(i);
  }
  std::sort(withData.begin(), withData.end(), [&](std::size_t a, std::size_t b) {
    return expected[a].fileOffset < expected[b].fileOffset;
  });
  for (std::size_t k = 0; k < withData.size(); ++k) {
    const exe::TPESectionHeader& entry = list.at(withData[k]);
    const uint64_t end = uint64_t{entry.pointerToRawData()} + entry.sizeOfRawData();
    if (k + 1 < withData.size()) {
      EXPECT_EQ(end, expected[withData[k + 1]].fileOffset) << expected[withData[k]].name;
    } else {
      EXPECT_TRUE(end == fileSize || end == utility::readLe32<12>(analysis.peHeader))
          << expected[withData[k]].name << " ends at " << end;
    }
  }
  ++coverage.files;
}

TEST(PeRealFiles, SectionTablesOfWineDllsMatchObjdump) {
  if (!objdumpAvailable()) {
    GTEST_SKIP() << kObjdump << " is missing: install binutils-mingw-w64-x86-64 "
                 << "(scripts/install-build-deps wine64 binutils-mingw-w64-x86-64)";
  }
  std::vector<std::string> files;
  for (const char* directory : kWineDirectories) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
  }
  if (files.size() < 5) {
    GTEST_SKIP() << "the Windows DLLs of wine64 are missing: install wine64 "
                 << "(scripts/install-build-deps wine64 binutils-mingw-w64-x86-64)";
  }
  std::sort(files.begin(), files.end());

  Coverage coverage;
  for (const std::string& path : files) compareWithObjdump(path, coverage);
  std::cout << "compared " << coverage.files << " files, " << coverage.sections << " sections ("
            << coverage.sizesShownAsVirtual << " shown by objdump with their virtual size, "
            << coverage.withoutRawData << " without raw data, " << coverage.longNames
            << " with a long name)\n";
  EXPECT_GE(coverage.files, 5);
}

}  // namespace
