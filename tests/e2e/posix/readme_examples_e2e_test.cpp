// The README's example sessions are real: every command in a ```console block is run in a
// scratch directory holding the samples, and its output must be what the README shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/program_runner.h"
#include "support/replace_all.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::replaceAll;
using testing_support::ScratchDir;

// The README writes the scratch directory as this path.
const std::string kShownDirectory = "/home/you/demo";
const std::string kPrompt = "~/demo$ ";

struct Example {
  std::string command;
  std::string expected;
};

std::vector<std::vector<Example>> readmeSessions() {
  std::ifstream in(std::string(QORVIT_SOURCE_DIR) + "/README.md");
  std::vector<std::vector<Example>> sessions;
  std::string line;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (!inBlock && line == "```console") {
      inBlock = true;
      sessions.emplace_back();
    } else if (inBlock && line == "```") {
      inBlock = false;
    } else if (inBlock && line.rfind(kPrompt, 0) == 0) {
      sessions.back().push_back({line.substr(kPrompt.size()), ""});
    } else if (inBlock && !sessions.back().empty()) {
      sessions.back().back().expected += line + "\n";
    }
  }
  return sessions;
}

TEST(ReadmeExamples, EverySessionShowsWhatTheProgramWrites) {
  const auto sessions = readmeSessions();
  ASSERT_FALSE(sessions.empty()) << "the README has no example sessions";
  const std::string binDir = fs::path(testing_support::qorvitBinary()).parent_path().string();
  for (const auto& block : sessions) {
    ScratchDir dir;
    for (const auto& sample : fs::directory_iterator(std::string(QORVIT_SOURCE_DIR) + "/samples")) {
      fs::copy_file(sample.path(), dir.path() / sample.path().filename());
    }
    for (const auto& example : block) {
      testing_support::ProgramOptions options;
      // A UTF-8 terminal, as the README's reader has: the program's umlauts in UTF-8.
      options.environment = {"PATH=" + binDir + ":/usr/bin:/bin", "LC_ALL=C.UTF-8"};
      auto result = testing_support::runProgram("/bin/sh", {"-c", example.command + " 2>&1"},
                                                dir.path().string(), options);
      EXPECT_EQ(replaceAll(result.out, dir.path().string(), kShownDirectory), example.expected)
          << example.command;
    }
  }
}

}  // namespace
