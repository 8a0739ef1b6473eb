// What a patched file and a copy keep of the file they were made from: with -P everything
// (owner, group, mode, ACLs, extended attributes, file capabilities), so that nobody gains
// or loses access by a patch; a copy the mode and the access ACL, never set-ID bits or
// capabilities. Where a patched file cannot keep something, it is not replaced at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ProgramOptions;
using testing_support::runProgram;
using testing_support::runQorvit;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

using Attributes = std::map<std::string, std::string>;

// Every extended attribute of a file that the test may read, by name.
Attributes attributesOf(const std::string& path) {
  Attributes attributes;
  char names[4096];
  const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size;) {
    const std::string name(names + at);
    char value[4096];
    const ssize_t length = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    if (length >= 0) attributes[name] = std::string(value, static_cast<std::size_t>(length));
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  return attributes;
}

mode_t modeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uid_t ownerOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

bool have(const char* tool) { return access(tool, X_OK) == 0; }

bool pseudoTerminals() {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) return false;
  close(terminal);
  return true;
}

// Runs a tool that sets an attribute; false when it did not succeed.
bool runTool(const std::vector<std::string>& command) {
  return runProgram(command[0], {command.begin() + 1, command.end()}, "/").exitCode == 0;
}

// True when the user "nobody" may read the file.
bool nobodyReads(const std::string& path) {
  return runProgram("/usr/sbin/runuser", {"-u", "nobody", "--", "cat", path}, "/").exitCode == 0;
}

const char* const kSetfacl = "/usr/bin/setfacl";
const char* const kSetcap = "/usr/sbin/setcap";
const char* const kSetpriv = "/usr/bin/setpriv";
const char* const kStrace = "/usr/bin/strace";

struct Case {
  const char* what;
  const char* tool;  ///< what the case needs, nullptr for nothing
  /// Gives the file (or its directory) what the case is about; false when the file system
  /// cannot hold it.
  std::function<bool(const ScratchDir&, const std::string& file)> give;
  /// What a copy keeps of the file's attributes (a copy keeps only the access ACL).
  bool copyKeepsThem;
  bool nobodyMayRead;  ///< after the case is given
};

class KeptAttributesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "setting capabilities and owners needs root";
    ScratchDir probe;
    const std::string file = probe.write("probe", "x");
    if (setxattr(file.c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << "the scratch directory's file system holds no extended attributes";
    }
  }
};

TEST_F(KeptAttributesE2E, APatchKeepsEverythingACopyOnlyWhoMayReadIt) {
  const Case cases[] = {
      {"an ACL entry that denies a user", kSetfacl,
       [](const ScratchDir&, const std::string& file) {
         return runTool({kSetfacl, "-m", "u:nobody:---", file});
       },
       true, false},
      {"an ACL entry that grants a user", kSetfacl,
       [](const ScratchDir&, const std::string& file) {
         chmod(file.c_str(), 0640);
         return runTool({kSetfacl, "-m", "u:nobody:r", file});
       },
       true, true},
      {"a file capability", kSetcap,
       [](const ScratchDir&, const std::string& file) {
         return runTool({kSetcap, "cap_net_raw+ep", file});
       },
       false, true},
      {"a user attribute", nullptr,
       [](const ScratchDir&, const std::string& file) {
         return setxattr(file.c_str(), "user.x", "keep me", 7, 0) == 0;
       },
       false, true},
      {"a default ACL of the directory that the file itself lacks", kSetfacl,
       [](const ScratchDir& dir, const std::string& file) {
         // A new file in the directory would let nobody read it; this one does not.
         chmod(file.c_str(), 0640);
         return runTool({kSetfacl, "-d", "-m", "u:nobody:r", dir.path().string()});
       },
       true, false},
  };
  // A big file on a terminal is read through the counts of its progress line: the copy
  // still takes what the file was from the file itself.
  const std::string big(std::size_t{2} << 20, '.');
  for (const bool onTerminal : {false, true}) {
    if (onTerminal && !pseudoTerminals()) {
      std::cout << "skipped (no pseudo-terminal here; CI has one): a big file on a terminal\n";
      continue;
    }
    for (const bool patchInPlace : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (patchInPlace ? ", -P" : ", copy") +
                     (onTerminal ? ", a big file on a terminal" : ""));
        if (c.tool != nullptr && !have(c.tool)) {
          std::cout << "skipped (" << c.tool << " is not installed): " << c.what << "\n";
          continue;
        }
        const std::string body = onTerminal ? big : "";
        ScratchDir dir;
        const std::string file = dir.write("f.bin", body + "x Trial y\n");
        ASSERT_TRUE(c.give(dir, file));
        const Attributes before = attributesOf(file);
        const mode_t modeBefore = modeOf(file);
        ASSERT_EQ(nobodyReads(file), c.nobodyMayRead);

        std::vector<std::string> arguments{"f.bin", "-O=Trial", "-N=Final"};
        if (patchInPlace) arguments.push_back("-P");
        ProgramOptions options;
        if (onTerminal) options.terminalColumns = 200;
        const auto result = runQorvit(arguments, dir.path().string(), options);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        const std::string resultFile = patchInPlace ? file : dir.prefix() + "f.$$$.bin";
        EXPECT_EQ(dir.read(patchInPlace ? "f.bin" : "f.$$$.bin"), body + "x Final y\n");
        EXPECT_EQ(modeOf(resultFile), modeBefore);
        if (patchInPlace || c.copyKeepsThem) {
          EXPECT_EQ(attributesOf(resultFile), before);
        } else {
          EXPECT_TRUE(attributesOf(resultFile).empty());
        }
        EXPECT_EQ(nobodyReads(resultFile), c.nobodyMayRead);
      }
    }
  }
}

TEST_F(KeptAttributesE2E, SetIdBitsStayWithAPatchAndNeverReachACopy) {
  ScratchDir dir;
  const std::string file = dir.write("tool.bin", "run Trial now");
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(file.c_str(), 06750), 0);
  EXPECT_EQ(runQorvit({"tool.bin", "-O=Trial", "-N=Final"}, dir.path().string()).exitCode, 0);
  EXPECT_EQ(modeOf(dir.prefix() + "tool.$$$.bin"), 0750u);
  EXPECT_EQ(runQorvit({"tool.bin", "-O=Trial", "-N=Final", "-P"}, dir.path().string()).exitCode, 0);
  EXPECT_EQ(dir.read("tool.bin"), "run Final now");
  EXPECT_EQ(modeOf(file), 06750u);
  EXPECT_EQ(ownerOf(file), 65534u);
}

TEST_F(KeptAttributesE2E, ACopyKeptBecauseItsPatchWasRefusedRunsWithNoMoreRightsThanItsRunner) {
  if (!have(kStrace)) GTEST_SKIP() << "strace is not installed";
  struct Privilege {
    const char* what;
    const char* tool;
    std::function<bool(const std::string& file)> give;
    mode_t keptMode;
  };
  const Privilege privileges[] = {
      {"set-user-ID and set-group-ID bits", nullptr,
       [](const std::string& file) { return chmod(file.c_str(), 06755) == 0; }, 0755},
      {"a file capability", kSetcap,
       [](const std::string& file) {
         return chmod(file.c_str(), 0750) == 0 && runTool({kSetcap, "cap_net_raw+ep", file});
       },
       0750},
  };
  for (const Privilege& p : privileges) {
    SCOPED_TRACE(p.what);
    if (p.tool != nullptr && !have(p.tool)) {
      std::cout << "skipped (" << p.tool << " is not installed): " << p.what << "\n";
      continue;
    }
    ScratchDir dir;
    const std::string file = dir.write("f.bin", "x Trial y\n");
    ASSERT_EQ(setxattr(file.c_str(), "user.x", "keep me", 7, 0), 0);
    ASSERT_TRUE(p.give(file));
    Attributes kept = attributesOf(file);
    kept.erase("security.capability");
    const mode_t modeBefore = modeOf(file);

    // The rename over the file is refused; the copy then takes its own name.
    testing_support::ProgramOptions options;
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run traced
    const auto result =
        runProgram(kStrace,
                   {"-f", "-qq", "-o", "/dev/null", "-e", "inject=renameat:error=EXDEV:when=1",
                    testing_support::qorvitBinary(), "f.bin", "-O=Trial", "-N=Final", "-P"},
                   dir.path().string(), options);
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_EQ(dir.read("f.bin"), "x Trial y\n");
    EXPECT_EQ(modeOf(file), modeBefore);
    const std::string copy = dir.prefix() + "f.$$$.bin";
    EXPECT_EQ(dir.read("f.$$$.bin"), "x Final y\n");
    EXPECT_EQ(modeOf(copy), p.keptMode);
    EXPECT_EQ(attributesOf(copy), kept);
  }
}

TEST_F(KeptAttributesE2E, AFileThatCannotKeepWhatItWasIsNotPatched) {
  if (!have(kSetpriv)) GTEST_SKIP() << "setpriv is not installed";
  struct Refusal {
    const char* what;
    const char* tool;
    std::function<bool(const std::string& file)> give;
  };
  // The run is the user nobody's, in a directory that nobody may write.
  const Refusal refusals[] = {
      {"nobody's file with a capability, which only a privileged run may set", kSetcap,
       [](const std::string& file) {
         return chown(file.c_str(), 65534, 65534) == 0 &&
                runTool({kSetcap, "cap_net_raw+ep", file});
       }},
      {"another user's file, which nobody cannot give back to that user", nullptr,
       [](const std::string& file) { return chown(file.c_str(), 1, 1) == 0; }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    if (r.tool != nullptr && !have(r.tool)) {
      std::cout << "skipped (" << r.tool << " is not installed): " << r.what << "\n";
      continue;
    }
    ScratchDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string file = dir.write("f.bin", "x Trial y\n");
    ASSERT_TRUE(r.give(file));
    const Attributes before = attributesOf(file);
    const auto result =
        runProgram(kSetpriv,
                   {"--reuid=65534", "--regid=65534", "--clear-groups",
                    testing_support::qorvitBinary(), "f.bin", "-O=Trial", "-N=Final", "-P"},
                   dir.path().string());
    EXPECT_EQ(result.out,
              lines({"Trial =>Final", dir.prefix() + "f.bin 1 Treffer### Fehler beim Schreiben, "
                                                     "Suche abgebrochen ###"}));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(dir.read("f.bin"), "x Trial y\n");
    EXPECT_EQ(attributesOf(file), before);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"f.bin"});
  }
}

}  // namespace
