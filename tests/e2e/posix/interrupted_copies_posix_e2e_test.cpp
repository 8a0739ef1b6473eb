// An interrupt (Ctrl+C, kill, a closed terminal, a reader gone) at any moment of a copy's
// life leaves the directory as it was: strace delivers each signal right after the call
// that creates the temporary copy, its first write and its flush.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::ScratchDir;

const char* const kStrace = "/usr/bin/strace";
const std::string kContent = "x Trial y";

ProgramResult runTraced(const std::vector<std::string>& straceOptions,
                        const std::vector<std::string>& arguments, const std::string& cwd) {
  std::vector<std::string> command = straceOptions;
  command.push_back(testing_support::qorvitBinary());
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProgramOptions options;
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run traced
  options.timeoutSeconds = 60;
  return runProgram(kStrace, command, cwd, options);
}

// The steps of a copy's life at which a signal is delivered.
struct Step {
  const char* call;
  int number = 0;  ///< which call of its kind it is in the run; 0: the run makes none
};

// True for a traced call whose first argument is the descriptor fd.
bool onDescriptor(const std::string& line, const std::string& fd) {
  const std::size_t open = line.find('(');
  const std::size_t end = line.find_first_of(",)", open);
  return open != std::string::npos && end != std::string::npos &&
         line.substr(open + 1, end - open - 1) == fd;
}

// In a run traced without interference: which openat creates the temporary copy, which
// write is the copy's first, which fsync its flush.
std::vector<Step> stepsOfTheCopy(const std::vector<std::string>& arguments) {
  ScratchDir census;
  census.write("f.bin", kContent);
  const std::string trace = census.path().string() + ".trace";
  runTraced({"-qq", "-o", trace, "-e", "trace=openat,write,fsync"}, arguments,
            census.path().string());
  std::vector<Step> steps = {{"openat"}, {"write"}, {"fsync"}};
  std::map<std::string, int> seen;
  std::string fd;  // the copy's descriptor, once it is made
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const std::string call = line.substr(0, line.find('('));
    const int number = ++seen[call];
    std::smatch created;
    if (call == "openat" && fd.empty() &&
        std::regex_search(line, created,
                          std::regex("\\.qorvit-[0-9a-f]{16}\\.tmp\".* = ([0-9]+)$"))) {
      fd = created[1];
      steps[0].number = number;
    }
    for (Step& step : steps) {
      if (!fd.empty() && step.number == 0 && call == step.call && onDescriptor(line, fd)) {
        step.number = number;
      }
    }
  }
  std::filesystem::remove(trace);
  return steps;
}

TEST(InterruptedCopiesE2E, NoTemporaryCopySurvivesASignalAtAnyStepOfItsLife) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  for (const bool patchInPlace : {false, true}) {
    // One thread: the calls are counted on the thread that makes the copies.
    std::vector<std::string> arguments{"f.bin", "-O=Trial", "-N=Final", "--threads=1"};
    if (patchInPlace) arguments.push_back("-P");
    const std::vector<Step> steps = stepsOfTheCopy(arguments);
    ASSERT_NE(steps[0].number, 0);
    ASSERT_NE(steps[1].number, 0);
    ASSERT_EQ(steps[2].number != 0, patchInPlace);  // a copy is not flushed

    for (const Step& step : steps) {
      if (step.number == 0) continue;
      for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE"}) {
        SCOPED_TRACE(std::string(signal) + " after the copy's " + step.call +
                     (patchInPlace ? ", -P" : ", copy"));
        ScratchDir dir;
        dir.write("f.bin", kContent);
        const std::string injection = "inject=" + std::string(step.call) + ":signal=" + signal +
                                      ":when=" + std::to_string(step.number);
        const ProgramResult result =
            runTraced({"-qq", "-o", "/dev/null", "-e", injection}, arguments, dir.path().string());
        EXPECT_GT(result.exitCode, 128) << "the signal did not end the run: " << result.out;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"f.bin"});
        EXPECT_EQ(dir.read("f.bin"), kContent);
      }
    }
  }
}

}  // namespace
