// --dry-run over a tree against the real run of the same command: the tree stays byte for
// byte and time for time what it was, every report line is the real run's with "würde"
// before " geschrieben zu", standard error and the exit code are the real run's, and each
// "=> " line holds the very bytes that the real run then writes in place of that hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/e2e_platform.h"
#include "support/program_runner.h"
#include "support/replace_all.h"
#include "support/scratch_dir.h"
#include "support/tree_snapshot.h"

namespace {

using testing_support::ProgramResult;
using testing_support::replaceAll;
using testing_support::ScratchDir;

const std::string kDryRunLine = "Probelauf: es wird nichts geschrieben";

// A tree with hits in several directories, a file without any, and (old.bin.old) an older
// copy that a rule "+.old" would replace.
void plantTree(const ScratchDir& dir) {
  dir.write("a.bin", std::string("head Version\x01.0 mid Version\x01.0 tail"));
  dir.write("old.bin", std::string("Version\x01.0!"));
  dir.write("old.bin.old", std::string("older Version\x01.0 copy"));
  dir.write("sub/b.bin", std::string("Version\x01.0xyz"));
  dir.write("sub/c.txt", "nothing here");
  dir.write("sub/deeper/d.bin", std::string("Version\x01.0 Version\x01.0 Version\x01.0 end"));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// What the dry run says it would write in place of each hit of one file.
struct Replacements {
  std::string written;  ///< the name that " würde geschrieben zu " names
  std::vector<std::pair<int64_t, std::string>> hits;  ///< offset, bytes
};

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Splits the dry run's standard output into its lines without the "=> " lines, and what
// those lines say per file.
std::string withoutReplacementLines(const std::string& out, std::vector<Replacements>& files) {
  std::istringstream in(out);
  std::string kept;
  std::string line;
  Replacements current;
  int64_t lastHit = -1;
  const std::string would = " w\xFCrde geschrieben zu ";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("=> ", 0) == 0) {
      std::string bytes;
      for (std::size_t i = 3; i + 2 <= line.size(); i += 3) {
        bytes += static_cast<char>(hexValue(line[i]) * 16 + hexValue(line[i + 1]));
      }
      current.hits.emplace_back(lastHit, bytes);
      continue;
    }
    kept += line + testing_support::lineEnd();
    const std::size_t colon = line.find(": ");
    if (colon == 8) {
      // A dump line: the hit begins at its first " - ", behind the bytes before it.
      const std::size_t marker = line.find(" - ");
      const auto before = static_cast<int64_t>((marker - colon - 2) / 3);
      lastHit = std::stoll(line.substr(0, colon), nullptr, 16) + before;
    }
    const std::size_t at = line.find(would);
    if (at != std::string::npos) {
      current.written = line.substr(at + would.size());
      if (!current.hits.empty()) files.push_back(current);
      current = Replacements{};
    } else if (line.find(" Treffer") != std::string::npos) {
      current = Replacements{};
    }
  }
  return kept;
}

struct Case {
  const char* what;
  std::vector<std::string> options;
};

class DryRunE2E : public ::testing::Test {
 protected:
  ProgramResult run(const ScratchDir& dir, std::vector<std::string> arguments) {
    return testing_support::runQorvit(arguments, dir.path().string());
  }

  // The dry run, then the real run, on a fresh tree each time.
  void expectTheRealRunsDecisions(const Case& c) {
    ProgramResult dryAlone;
    for (const char* threads : {"--threads=1", "--threads=4"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + threads);
      ScratchDir dir;
      plantTree(dir);
      std::vector<std::string> arguments{"."};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.push_back(threads);
      std::vector<std::string> dryArguments = arguments;
      dryArguments.push_back("--dry-run");

      const std::string before = testing_support::treeSnapshot(dir.path());
      const ProgramResult dry = run(dir, dryArguments);
      EXPECT_EQ(testing_support::treeSnapshot(dir.path()), before);
      // Every thread count gives what one thread gives (the tree's name aside).
      ProgramResult shown = dry;
      shown.out = replaceAll(shown.out, dir.path().string(), "DIR");
      if (dryAlone.exitCode == -1) {
        dryAlone = shown;
      } else {
        EXPECT_EQ(shown.out, dryAlone.out);
        EXPECT_EQ(shown.err, dryAlone.err);
      }

      const ProgramResult real = run(dir, arguments);
      std::vector<Replacements> files;
      EXPECT_EQ(withoutReplacementLines(dry.out, files),
                replaceAll(real.out, " geschrieben zu ", " w\xFCrde geschrieben zu "));
      EXPECT_EQ(dry.err, kDryRunLine + testing_support::lineEnd() + real.err);
      EXPECT_EQ(dry.exitCode, real.exitCode);
      // Each file's replacements stand in what the real run wrote, at the hit's place
      // shifted by the length changes before it.
      for (const Replacements& file : files) {
        const bool patched = std::find(c.options.begin(), c.options.end(), "-P") != c.options.end();
        const std::string written = patched ? file.written.substr(0, file.written.find('$') - 1) +
                                                  file.written.substr(file.written.rfind('$') + 1)
                                            : file.written;
        const std::string copy = readFile(written);
        ASSERT_FALSE(copy.empty()) << written;
        int64_t shift = 0;
        for (const auto& [offset, bytes] : file.hits) {
          ASSERT_LE(offset + shift, static_cast<int64_t>(copy.size())) << written;
          EXPECT_EQ(copy.substr(static_cast<std::size_t>(offset + shift), bytes.size()), bytes)
              << written << " at " << offset;
          shift += static_cast<int64_t>(bytes.size()) - hitLength_;
        }
      }
    }
  }

  int64_t hitLength_ = 10;  ///< of the old strings below that are "Version\01.0"
};

TEST_F(DryRunE2E, GoesThroughEveryDecisionOfTheRealRunAndWritesNothing) {
  const Case cases[] = {
      {"copies", {"-S", "-O=Version\\01.0", "-N=Version\\02.0"}},
      {"patch in place", {"-S", "-O=Version\\01.0", "-N=Version\\02.0", "-P"}},
      {"-E replaces the extension", {"-S", "-O=Version\\01.0", "-N=Version\\02.0", "-E==.bak"}},
      {"-E appends, over an older copy",
       {"-S", "-O=Version\\01.0", "-N=Version\\02.0", "-E=+.old"}},
      {"-E inserted", {"-S", "-O=Version\\01.0", "-N=Version\\02.0", "-E=_1"}},
      {"-M", {"-S", "-O=Version\\01.0", "-N=Version\\02.0", "-M=1"}},
      {"-V, a shorter new string", {"-S", "-O=Version\\01.0", "-N=v1", "-V"}},
      {"-V, a longer one", {"-S", "-O=Version\\01.0", "-N=Version 1.0.1", "-V"}},
      {"-V, jokers", {"-S", "-J", "-O=Version?.0", "-N=VERSION?.9", "-V"}},
      {"-V, copy-through", {"-S", "-O=Version\\??.0", "-N=v\\..", "-V"}},
      {"-V, addends in place", {"-S", "-O=Version\\01.0", "-N=Version\\+b\\05.0", "-V", "-P"}},
      {"-V, no hit", {"-S", "-O=absent\\01.0", "-N=x", "-V"}},
      {"a search alone", {"-S", "-O=Version\\01.0", "-V"}},
  };
  for (const Case& c : cases) expectTheRealRunsDecisions(c);
}

TEST_F(DryRunE2E, SaysSoFirstAlsoWhenNothingIsToBeWritten) {
  ScratchDir dir;
  plantTree(dir);
  const ProgramResult dry = run(dir, {"nothing*", "-O=abc", "-N=xyz", "--dry-run"});
  EXPECT_EQ(dry.err, kDryRunLine + testing_support::lineEnd());
  EXPECT_EQ(dry.exitCode, 1);
}

}  // namespace
