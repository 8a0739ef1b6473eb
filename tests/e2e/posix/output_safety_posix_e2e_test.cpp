// What a hostile neighbour can plant or change in a directory that a run works in: entries
// at the copy's name, a directory swapped for a link, a second run on the same file, a
// file reached twice, a file written by another program meanwhile. The copy is always a new
// file, named in one step; nothing else is ever written, and nothing half-written stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

using testing_support::lines;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::runProgram;
using testing_support::runQorvit;
using testing_support::ScratchDir;
namespace fs = std::filesystem;

struct Status {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  ino_t inode = 0;
  std::string linkTarget;
};

Status statusOf(const std::string& path) {
  Status status;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return status;
  status.exists = true;
  status.mode = info.st_mode;
  status.owner = info.st_uid;
  status.inode = info.st_ino;
  if (S_ISLNK(info.st_mode)) status.linkTarget = fs::read_symlink(path).string();
  return status;
}

bool sameStatus(const Status& a, const Status& b) {
  return a.exists == b.exists && a.mode == b.mode && a.owner == b.owner && a.inode == b.inode &&
         a.linkTarget == b.linkTarget;
}

// The temporary copies anywhere below the scratch directory.
std::vector<std::string> temporaryFiles(const ScratchDir& dir) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir.path(), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().rfind(".qorvit-", 0) == 0) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// True once a file of the scratch directory that is not among the files it held before
// the run has bytes: the run is writing its copy.
bool writingACopy(const ScratchDir& dir, const std::vector<std::string>& before) {
  for (const auto& name : dir.names()) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    std::error_code error;
    if (fs::file_size(dir.path() / name, error) > 0 && !error) return true;
  }
  return false;
}

// True when the process holds a file of that name open (its descriptors in /proc).
bool holdsOpen(int processId, const std::string& fileName) {
  std::error_code error;
  const fs::path descriptors = "/proc/" + std::to_string(processId) + "/fd";
  for (auto it = fs::directory_iterator(descriptors, error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(it->path(), unreadable);
    if (!unreadable && target.filename() == fileName) return true;
  }
  return false;
}

// The first count bytes of a file, without reading a big one whole.
std::string firstBytes(const std::string& path, std::size_t count) {
  std::string bytes(count, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A file of head and then so many MiB of data: the copy of a hole would take no time,
// and these tests act while a copy is written.
void writeData(const std::string& path, const std::string& head, int mebibytes) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string block(1 << 20, '.');
  for (int i = 0; i < mebibytes; ++i) out << block;
}

const std::string kSkipped =
    " Ausgabedatei gleich Eingabedatei, \xFC"
    "bersprungen";

class OutputSafetyE2E : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string full(const std::string& relative) const { return dir.prefix() + relative; }
  ProgramResult run(const std::vector<std::string>& arguments, ProgramOptions options = {}) {
    if (options.timeoutSeconds == 0) options.timeoutSeconds = 20;  // a hang fails, not stalls
    return runQorvit(arguments, dir.path().string(), options);
  }
};

TEST_F(OutputSafetyE2E, NothingPlantedAtTheCopysNameIsEverWritten) {
  struct Case {
    const char* planted;
    std::function<void(ScratchDir&)> plant;  ///< plants at app.$$$.bin
    bool isTheSearchedFile;                  ///< the copy would destroy the file: skipped
  };
  const Case cases[] = {
      {"a link to a file outside",
       [](ScratchDir& d) { fs::create_symlink(d.path() / "victim.bin", d.path() / "app.$$$.bin"); },
       false},
      {"a hard link to another file",
       [](ScratchDir& d) {
         fs::create_hard_link(d.path() / "victim.bin", d.path() / "app.$$$.bin");
       },
       false},
      {"a FIFO",
       [](ScratchDir& d) {
         ASSERT_EQ(mkfifo((d.path() / "fifo").c_str(), 0644), 0);
         fs::create_hard_link(d.path() / "fifo", d.path() / "app.$$$.bin");
       },
       false},
      {"a device node",
       [](ScratchDir& d) {
         // The null device, made here: never a node of /dev.
         ASSERT_EQ(mknod((d.path() / "node").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         fs::create_hard_link(d.path() / "node", d.path() / "app.$$$.bin");
       },
       false},
      {"a directory", [](ScratchDir& d) { d.write("app.$$$.bin/keep", "keep me"); }, false},
      {"a file held open by its planter", [](ScratchDir& d) { d.write("app.$$$.bin", "planted"); },
       false},
      {"a hard link to the searched file",
       [](ScratchDir& d) { fs::create_hard_link(d.path() / "app.bin", d.path() / "app.$$$.bin"); },
       true},
      {"a link to the searched file",
       [](ScratchDir& d) { fs::create_symlink("app.bin", d.path() / "app.$$$.bin"); }, true},
      {"the searched file, which is a link to the copy's name",
       [](ScratchDir& d) {
         fs::rename(d.path() / "app.bin", d.path() / "app.$$$.bin");
         fs::create_symlink("app.$$$.bin", d.path() / "app.bin");
       },
       true},
  };
  for (const bool patchInPlace : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.planted) + (patchInPlace ? ", patch mode" : ", copy mode"));
      ScratchDir scratch;
      const std::string victim = scratch.write("victim.bin", "SECRET-ROOT-ONLY-DATA\n");
      chmod(victim.c_str(), 0600);
      const std::string app = scratch.write("app.bin", "hello Trial world\n");
      // As the finding had it: a set-uid file of another user, whose mode and owner a copy
      // written through the planted entry would hand over.
      if (geteuid() == 0 && chown(app.c_str(), 65534, 65534) != 0) FAIL();
      chmod(app.c_str(), 04755);
      c.plant(scratch);
      const std::string copyName = scratch.prefix() + "app.$$$.bin";
      const Status plantedBefore = statusOf(copyName);
      // A planted file stays open in its planter's hands; a FIFO gets no reader.
      const int held = S_ISREG(plantedBefore.mode) ? open(copyName.c_str(), O_RDONLY) : -1;
      const Status victimBefore = statusOf(victim);
      const Status appBefore = statusOf(app);
      const Status fifoBefore = statusOf(scratch.prefix() + "fifo");
      const Status nodeBefore = statusOf(scratch.prefix() + "node");
      const std::string searchedBefore = scratch.read("app.bin");

      std::vector<std::string> arguments = {"app.bin", "-O=Trial", "-N=Final"};
      if (patchInPlace) arguments.push_back("-P");
      ProgramOptions options;
      options.timeoutSeconds = 20;
      auto result = runQorvit(arguments, scratch.path().string(), options);

      EXPECT_NE(result.exitCode, 128 + SIGKILL) << "the run hung";
      EXPECT_EQ(scratch.read("victim.bin"), "SECRET-ROOT-ONLY-DATA\n");
      EXPECT_TRUE(sameStatus(statusOf(victim), victimBefore));
      EXPECT_TRUE(temporaryFiles(scratch).empty());
      const std::string reportStart = "Trial =>Final\n" + scratch.prefix() + "app.bin";
      if (c.isTheSearchedFile) {
        EXPECT_EQ(result.out, reportStart + lines({kSkipped}));
        EXPECT_EQ(scratch.read("app.bin"), searchedBefore);
        EXPECT_TRUE(sameStatus(statusOf(copyName), plantedBefore));
      } else if (patchInPlace) {
        EXPECT_EQ(result.out, reportStart + lines({" 1 Treffer geschrieben zu " + copyName}));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(scratch.read("app.bin"), "hello Final world\n");
        const Status patched = statusOf(app);
        EXPECT_TRUE(S_ISREG(patched.mode));
        EXPECT_NE(patched.inode, appBefore.inode);
        EXPECT_EQ(patched.mode & 07777, 04755u);
        // The copy's name plays no part in patch mode: what stands there stays.
        EXPECT_TRUE(sameStatus(statusOf(copyName), plantedBefore));
      } else if (S_ISDIR(plantedBefore.mode)) {
        // A directory cannot be replaced by a file: the copy is not written.
        EXPECT_EQ(result.out, reportStart + lines({" 1 Treffer### Fehler beim Schreiben, Suche "
                                                   "abgebrochen ###"}));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(scratch.read("app.$$$.bin/keep"), "keep me");
      } else {
        EXPECT_EQ(result.out, reportStart + lines({" 1 Treffer geschrieben zu " + copyName}));
        EXPECT_EQ(result.exitCode, 0);
        const Status copy = statusOf(copyName);
        EXPECT_TRUE(S_ISREG(copy.mode));
        EXPECT_NE(copy.inode, plantedBefore.inode);
        EXPECT_NE(copy.inode, victimBefore.inode);
        // A copy keeps who may read and run it, never the set-ID bits.
        EXPECT_EQ(copy.mode & 07777, 0755u);
        EXPECT_EQ(scratch.read("app.$$$.bin"), "hello Final world\n");
        EXPECT_EQ(scratch.read("app.bin"), searchedBefore);
      }
      // A FIFO or device keeps its mode and owner (its other name tells).
      EXPECT_TRUE(sameStatus(statusOf(scratch.prefix() + "fifo"), fifoBefore));
      EXPECT_TRUE(sameStatus(statusOf(scratch.prefix() + "node"), nodeBefore));
      if (held >= 0) {
        // Whoever held the planted file open reads what it held, never the copy.
        char bytes[64] = {};
        const ssize_t got = pread(held, bytes, sizeof bytes, 0);
        const std::string heldContent(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
        if (plantedBefore.inode == victimBefore.inode) {
          EXPECT_EQ(heldContent, "SECRET-ROOT-ONLY-DATA\n");
        } else if (!c.isTheSearchedFile) {
          EXPECT_EQ(heldContent, "planted");
        }
        close(held);
      }
    }
  }
}

TEST_F(OutputSafetyE2E, ADirectorySwappedForALinkAfterItWasListedIsNeverFollowed) {
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(patchInPlace ? "patch mode" : "copy mode");
    ScratchDir scratch;
    // The attacker's directory d holds a big first file, which gives them time, and a
    // "passwd" of their own; etcfake/passwd stands in for a file they must not change.
    scratch.write("etcfake/passwd", "root:x:0:0:root:/root:/bin/bash\n");
    fs::resize_file(scratch.write("shared/d/aaa.bin", ""), 64u << 20);
    scratch.write("shared/d/passwd", "evil::0:0:Trial:/root:/bin/bash\n");
    bool swapped = false;
    ProgramOptions options;
    options.timeoutSeconds = 20;
    // Once the big file is open, the listing is done and the search runs.
    options.whileRunning = [&](const std::string&, int processId) {
      if (swapped || !holdsOpen(processId, "aaa.bin")) return;
      fs::rename(scratch.path() / "shared/d", scratch.path() / "shared/d_old");
      fs::create_directory_symlink(scratch.path() / "etcfake", scratch.path() / "shared/d");
      swapped = true;
    };
    std::vector<std::string> arguments = {"shared/d/*", "-O=Trial", "-N=Final"};
    if (patchInPlace) arguments.push_back("-P");
    auto result = runQorvit(arguments, scratch.path().string(), options);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(scratch.read("etcfake/passwd"), "root:x:0:0:root:/root:/bin/bash\n");
    EXPECT_EQ(scratch.names("etcfake"), (std::vector<std::string>{"passwd"}));
    // The run stayed in the directory that it listed, now named d_old.
    EXPECT_EQ(scratch.read(patchInPlace ? "shared/d_old/passwd" : "shared/d_old/passwd.$$$"),
              "evil::0:0:Final:/root:/bin/bash\n");
  }
}

TEST_F(OutputSafetyE2E, AFileThatAnotherRunRewritesIsLeftToIt) {
  const std::string file = dir.write("f\xC3\xA4.bin", "one Trial two");  // "fä.bin" in UTF-8
  dir.write("g.bin", "Trial");
  // The other run holds the lock, as a second qorvit -P on the same file would.
  const int other = open(file.c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    ProgramOptions options;
    options.environment = {std::string("LC_ALL=") + locale};
    auto result = run({"*.bin", "-O=Trial", "-N=Final", "-P"}, options);
    EXPECT_EQ(result.exitCode, 4);
    // The warning's own text follows the terminal; the name stays the bytes it is.
    const std::string warning =
        std::string(locale) == "C" ? "Fehler beim L\xF6schen: " : "Fehler beim L\xC3\xB6schen: ";
    EXPECT_EQ(result.err, "Warnung: " + warning + file + "\n");
    EXPECT_EQ(dir.read("f\xC3\xA4.bin"), "one Trial two");
    EXPECT_EQ(dir.read("g.bin"), "Trial");  // the run ended there
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"f\xC3\xA4.bin", "g.bin"}));
  }
  close(other);
}

TEST_F(OutputSafetyE2E, TwoPatchRunsOnOneFileLeaveOneWholeResult) {
  // Each run finds 64 hits spread over 8 MiB; the second starts while the first writes.
  std::string content(8u << 20, '.');
  for (std::size_t i = 0; i < 64; ++i) {
    content.replace(i * (content.size() / 64) + 100, 4, "AAAA");
    content.replace(i * (content.size() / 64) + 200, 4, "CCCC");
  }
  auto patched = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      at += to.size();
    }
    return text;
  };
  const std::string a = patched(content, "AAAA", "BBBB");
  const std::string b = patched(content, "CCCC", "DD");
  const std::string both = patched(a, "CCCC", "DD");
  dir.write("f.bin", content);
  ProgramResult second;
  ProgramOptions options;
  options.whileRunning = [&](const std::string&, int) {
    if (second.exitCode == -1 && writingACopy(dir, {"f.bin"})) {
      second = run({"f.bin", "-O=CCCC", "-N=DD", "-P"});
    }
  };
  auto first = run({"f.bin", "-O=AAAA", "-N=BBBB", "-P"}, options);
  const std::string result = dir.read("f.bin");
  EXPECT_TRUE(result == a || result == b || result == both) << "a mixed file";
  // Whichever run did not patch the file says so.
  EXPECT_EQ(first.exitCode == 0, result == a || result == both);
  EXPECT_EQ(second.exitCode == 0, result == b || result == both);
  for (const auto* each : {&first, &second}) {
    EXPECT_TRUE(each->exitCode == 0 || each->exitCode == 4) << each->exitCode;
  }
  EXPECT_TRUE(temporaryFiles(dir).empty());
}

// Under ThreadSanitizer a signal that arrives while every thread of the program holds it
// back is taken by the sanitizer's own background thread and may never reach the program's
// handler; elsewhere it waits until the run lets it through.
#ifdef __SANITIZE_THREAD__
constexpr bool kSignalsMayBeLostWhileHeld = true;
#else
constexpr bool kSignalsMayBeLostWhileHeld = false;
#endif

TEST_F(OutputSafetyE2E, AnInterruptedRunLeavesNoTemporaryCopy) {
  // One hit at the start, then a long stretch to copy: the signal comes while the copy is
  // written.
  writeData(dir.write("big.bin", ""), "Trial", 256);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    for (const bool patchInPlace : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + (patchInPlace ? ", patch mode" : ""));
      bool sent = false;
      ProgramOptions options;
      options.whileRunning = [&](const std::string&, int processId) {
        if (!sent && writingACopy(dir, {"big.bin"})) sent = kill(processId, signalNumber) == 0;
      };
      std::vector<std::string> arguments = {"big.bin", "-O=Trial", "-N=Final", "-M=1"};
      if (patchInPlace) arguments.push_back("-P");
      auto result = run(arguments, options);
      ASSERT_TRUE(sent);
      if (kSignalsMayBeLostWhileHeld && result.exitCode == 0) {
        // The signal came while the run held it back and ThreadSanitizer's own thread took
        // it: the run ended as if never signalled, which must still leave no temporary.
        EXPECT_TRUE(temporaryFiles(dir).empty());
        for (const auto& name : dir.names()) {
          if (name != "big.bin") std::filesystem::remove(dir.prefix() + name);
        }
        if (patchInPlace) writeData(dir.write("big.bin", ""), "Trial", 256);
        continue;
      }
      EXPECT_EQ(result.exitCode, 128 + signalNumber);
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.bin"}));
      EXPECT_EQ(firstBytes(dir.prefix() + "big.bin", 5), "Trial");
    }
  }
}

// The process that strace runs, and whether it is held at the entry of that system call.
bool tracedProcessEnters(int tracerId, long call) {
  std::ifstream children("/proc/" + std::to_string(tracerId) + "/task/" + std::to_string(tracerId) +
                         "/children");
  int traced = 0;
  if (!(children >> traced)) return false;
  std::ifstream syscall("/proc/" + std::to_string(traced) + "/syscall");
  long number = -1;
  return syscall >> number && number == call;
}

TEST_F(OutputSafetyE2E, ACopySwappedRightBeforeItsRenameIsAFailedWrite) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // strace holds the run at the rename for a while; meanwhile the copy's temporary name is
  // renamed away and another file put there, after every check before the rename.
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(patchInPlace ? "patch mode" : "copy mode");
    ScratchDir scratch;
    scratch.write("f.bin", "x Trial y");
    std::string swapped;
    ProgramOptions options;
    options.timeoutSeconds = 60;
    options.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // LeakSanitizer cannot run traced
    options.whileRunning = [&](const std::string&, int tracerId) {
      if (!swapped.empty() || !tracedProcessEnters(tracerId, SYS_renameat)) return;
      const std::vector<std::string> made = temporaryFiles(scratch);
      if (made.size() != 1) return;
      swapped = made[0];
      fs::rename(made[0], scratch.path() / "stolen.tmp");
      std::ofstream(made[0]) << "ATTACKER CONTENT";
    };
    std::vector<std::string> arguments = {"-qq",
                                          "-o",
                                          "/dev/null",
                                          "-e",
                                          "inject=renameat:delay_enter=1500000:when=1",
                                          testing_support::qorvitBinary(),
                                          "f.bin",
                                          "-O=Trial",
                                          "-N=Final"};
    if (patchInPlace) arguments.push_back("-P");
    auto result = runProgram("/usr/bin/strace", arguments, scratch.path().string(), options);
    ASSERT_FALSE(swapped.empty());
    EXPECT_EQ(result.exitCode, 2);
    // Under strace the program sees a tracer and waits for a key at the end.
    EXPECT_EQ(result.out, lines({"Trial =>Final",
                                 scratch.prefix() + "f.bin 1 Treffer### Fehler beim Schreiben, "
                                                    "Suche abgebrochen ###",
                                 "weiter mit Taste"}));
    EXPECT_EQ(scratch.read(patchInPlace ? "f.bin" : "f.$$$.bin"), "ATTACKER CONTENT");
    EXPECT_EQ(scratch.read("stolen.tmp"), "x Final y");
  }
}

TEST_F(OutputSafetyE2E, AFullDiskLeavesNoTemporaryCopyAndTheDiskAsItWas) {
  dir.mkdir("small");
  const std::string small = dir.prefix() + "small";
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2m") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
  }
  dir.write("small/big.bin", "Trial" + std::string(1400u << 10, 'x'));
  for (const char* mode : {"-N=Final", "-P"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> arguments = {"small/big.bin", "-O=Trial", "-N=Final"};
    if (std::string(mode) == "-P") arguments.push_back("-P");
    auto result = run(arguments);
    EXPECT_EQ(result.exitCode, 1);  // a copy that cannot be written is an I/O error
    EXPECT_EQ(dir.names("small"), (std::vector<std::string>{"big.bin"}));
    EXPECT_EQ(dir.read("small/big.bin").substr(0, 5), "Trial");
  }
  umount(small.c_str());
}

TEST_F(OutputSafetyE2E, APatchCutByAFileSizeLimitLeavesNothingBehind) {
  dir.write("f.bin", "Trial" + std::string(200000, '.'));
  ProgramOptions options;
  options.fileSizeLimit = 100000;
  auto result = run({"f.bin", "-O=Trial", "-N=Final", "-P"}, options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("E/A-Fehler 27"), std::string::npos) << result.out;  // EFBIG
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
  EXPECT_EQ(dir.read("f.bin").substr(0, 5), "Trial");
}

TEST_F(OutputSafetyE2E, ACopyNameBeyondTheFileSystemsLimitFailsThatFileAlone) {
  // 254 bytes: the file itself fits the limit of 255, its copy's name does not. The copy is
  // written under its short temporary name and only its renaming fails.
  const std::string longName = std::string(250, 'n') + ".bin";
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(patchInPlace ? "patch mode" : "copy mode");
    fs::remove(dir.path() / "z.$$$.bin");
    dir.write(longName, "x Trial y");
    dir.write("z.bin", "x Trial y");
    std::vector<std::string> arguments = {"*.bin", "-O=Trial", "-N=Final"};
    if (patchInPlace) arguments.push_back("-P");
    auto result = run(arguments);
    const std::string longCopy = full(std::string(250, 'n') + ".$$$.bin");
    EXPECT_EQ(
        result.out,
        lines({"Trial =>Final",
               full(longName) + (patchInPlace ? " 1 Treffer geschrieben zu " + longCopy
                                              : std::string(" 1 Treffer### Fehler beim "
                                                            "Schreiben, Suche abgebrochen ###")),
               full("z.bin") + " 1 Treffer geschrieben zu " + full("z.$$$.bin")}));
    EXPECT_EQ(result.exitCode, patchInPlace ? 0 : 2);
    EXPECT_EQ(dir.read(longName), patchInPlace ? "x Final y" : "x Trial y");
    EXPECT_TRUE(temporaryFiles(dir).empty());
  }
}

TEST_F(OutputSafetyE2E, AFileNamedTwiceIsPatchedOnce) {
  dir.write("fw.img", "BUILD\x01");
  dir.write("other.img", "BUILD\x01");
  // As the shell expands "fw.img *.img": the file is named twice.
  auto result =
      run({"-O=BUILD\\??", "-N=BUILD\\+b\\01", "-P", "--", "fw.img", "fw.img", "other.img"});
  EXPECT_EQ(result.out,
            lines({"BUILD\\?? =>BUILD\\+b\\01",
                   full("fw.img") + " 1 Treffer geschrieben zu " + full("fw.$$$.img"),
                   full("other.img") + " 1 Treffer geschrieben zu " + full("other.$$$.img")}));
  EXPECT_EQ(dir.read("fw.img"), "BUILD\x02");
  EXPECT_EQ(dir.read("other.img"), "BUILD\x02");
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(OutputSafetyE2E, ADirectoryReachedTwiceIsWalkedOnce) {
  dir.write("f.bin", "x Trial y");
  dir.mkdir("a/b");
  const std::string mountPoint = dir.prefix() + "a/b";
  if (mount(dir.path().c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount can be made here (" << std::strerror(errno) << ")";
  }
  auto result = run({"*.bin", "-S", "-O=Trial", "-N=TrialX", "-P"});
  umount(mountPoint.c_str());
  EXPECT_EQ(result.out, lines({"Trial =>TrialX",
                               full("f.bin") + " 1 Treffer geschrieben zu " + full("f.$$$.bin")}));
  EXPECT_EQ(dir.read("f.bin"), "x TrialX y");
}

TEST_F(OutputSafetyE2E, BytesAppendedDuringAPatchAreNeverLost) {
  const std::string file = dir.write("f.bin", "");
  writeData(file, "Trial", 64);
  bool appended = false;
  ProgramOptions options;
  options.whileRunning = [&](const std::string&, int) {
    if (!appended && writingACopy(dir, {"f.bin"})) {
      const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
      appended = write(fd, "APPENDED-Trial-RECORD", 21) == 21;
      close(fd);
    }
  };
  auto result = run({"f.bin", "-O=Trial", "-N=Final", "-M=1", "-P"}, options);
  ASSERT_TRUE(appended);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.err, "Warnung: Fehler beim L\xF6schen: " + full("f.bin") + "\n");
  EXPECT_EQ(firstBytes(file, 5), "Trial");
  std::ifstream in(file, std::ios::binary);
  in.seekg(-21, std::ios::end);
  std::string tail(21, '\0');
  in.read(tail.data(), 21);
  EXPECT_EQ(tail, "APPENDED-Trial-RECORD");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
}

}  // namespace
