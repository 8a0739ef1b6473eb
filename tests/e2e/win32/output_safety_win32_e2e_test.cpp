// What can stand under a copy's name on Windows, and what the run does with it: the copy
// is a new file moved there in one step, so a link, another file's name or a file held
// open is never written through.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/win32/files_win32.h"
#include "support/expected_output.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"
#include "support/win32/held_open_file.h"

namespace {

using testing_support::lines;
using testing_support::runQorvit;
using testing_support::ScratchDir;

// The literal is split after \xFC because a hex escape takes in every hex digit that follows, and
// "be" would be read as two more.
const std::string kSkipped =
    " Ausgabedatei gleich Eingabedatei, \xFC"
    "bersprungen";
const std::string kWriteFailed = " 1 Treffer### Fehler beim Schreiben, Suche abgebrochen ###";

// False when no link could be made. (Wine 8 reports success and makes nothing.)
bool symbolicLink(const std::string& link, const std::string& target) {
  if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
    return false;
  }
  // The attributes are those of the link itself, not of its target. INVALID_FILE_ATTRIBUTES has
  // every bit set, so it must be ruled out before the reparse bit is tested, or a missing link
  // would count as made.
  const DWORD attributes = GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool canMakeSymbolicLinks() {
  ScratchDir dir;
  dir.write("target", "");
  return symbolicLink(dir.prefix() + "link", dir.prefix() + "target");
}

enum class Outcome { kCopied, kSkipped, kNotReplaced };

struct Planted {
  const char* what;
  /// Plants at app.$$$.bin; a file held open goes to held.
  std::function<void(const ScratchDir&, std::unique_ptr<testing_support::HeldOpenFile>& held)>
      plant;
  // What a run without /P must do. Patch mode shares only kSkipped; for the two other outcomes it
  // is expected to patch app.bin.
  Outcome copyMode;
};

const std::string kCopyName = "app.$$$.bin";

// Runs copy mode and patch mode with the entry planted at the copy's name.
void checkPlanted(const Planted& c) {
  // Each mode plants anew in its own directory, so nothing the copy run leaves can affect the
  // patch run.
  for (const bool patchInPlace : {false, true}) {
    SCOPED_TRACE(std::string(c.what) + (patchInPlace ? ", patch mode" : ", copy mode"));
    ScratchDir dir;
    dir.write("victim.bin", "SECRET");
    dir.write("app.bin", "hello Trial world");
    std::unique_ptr<testing_support::HeldOpenFile> held;
    c.plant(dir, held);
    std::vector<std::string> arguments = {"app.bin", "/O=Trial", "/N=Final"};
    if (patchInPlace) arguments.push_back("/P");
    auto result = runQorvit(arguments, dir.path().string());
    // The planted file has to stay held during the whole run and is let go only before the checks
    // read it.
    held.reset();
    EXPECT_EQ(dir.read("victim.bin"), "SECRET");
    // The first line end is written out here because lines() is used only for the rest of the
    // report, which continues the line begun with the file's name.
    const std::string start = "Trial =>Final\r\n" + dir.prefix() + "app.bin";
    const std::string written = " 1 Treffer geschrieben zu " + dir.prefix() + kCopyName;
    if (c.copyMode == Outcome::kSkipped) {
      EXPECT_EQ(result.out, start + lines({kSkipped}));
      EXPECT_EQ(dir.read("app.bin"), "hello Trial world");
    } else if (patchInPlace) {
      // The report names the copy even in patch mode, though the new bytes end up in app.bin. A
      // directory or a held file at the copy's name does not stop the patch.
      EXPECT_EQ(result.out, start + lines({written}));
      EXPECT_EQ(dir.read("app.bin"), "hello Final world");
    } else if (c.copyMode == Outcome::kNotReplaced) {
      EXPECT_EQ(result.out, start + lines({kWriteFailed}));
      EXPECT_EQ(result.exitCode, 2);
    } else {
      EXPECT_EQ(result.out, start + lines({written}));
      EXPECT_EQ(dir.read(kCopyName), "hello Final world");
      // Reading the right bytes would also succeed through a link, so the attributes must show
      // that the name itself is no longer one.
      EXPECT_EQ(
          GetFileAttributesA((dir.prefix() + kCopyName).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
          0u);
    }
    if (std::string(c.what) == "a directory") {
      EXPECT_EQ(dir.read(kCopyName + "\\keep"), "keep me");
    }
    // In both modes the held file keeps its bytes: copy mode fails to replace it, and patch mode
    // leaves it alone.
    if (std::string(c.what) == "a file held open by its planter" &&
        (patchInPlace || c.copyMode == Outcome::kNotReplaced)) {
      EXPECT_EQ(dir.read(kCopyName), "planted");
    }
    // rfind with position 0 matches only at the start of the name, so this demands that no entry
    // beginning with .qorvit- remains after any outcome, the failed write included.
    for (const auto& name : dir.names()) EXPECT_NE(name.rfind(".qorvit-", 0), 0u) << name;
  }
}

void hardLink(const ScratchDir& d, const std::string& target) {
  // A failed ASSERT returns from this helper only: checkPlanted still runs the program and reports
  // its own mismatches too.
  ASSERT_NE(
      CreateHardLinkA((d.prefix() + kCopyName).c_str(), (d.prefix() + target).c_str(), nullptr), 0);
}

TEST(OutputSafetyWin32E2E, NothingPlantedAtTheCopysNameIsEverWritten) {
  const Planted cases[] = {
      {"a hard link to another file", [](const ScratchDir& d, auto&) { hardLink(d, "victim.bin"); },
       Outcome::kCopied},
      {"a directory", [](const ScratchDir& d, auto&) { d.write(kCopyName + "\\keep", "keep me"); },
       Outcome::kNotReplaced},
      // Windows replaces no file that another program holds open without delete sharing.
      {"a file held open by its planter",
       [](const ScratchDir& d, auto& held) {
         held = std::make_unique<testing_support::HeldOpenFile>(d.write(kCopyName, "planted"));
       },
       Outcome::kNotReplaced},
      {"a hard link to the searched file",
       [](const ScratchDir& d, auto&) { hardLink(d, "app.bin"); }, Outcome::kSkipped},
  };
  for (const auto& c : cases) checkPlanted(c);
}

TEST(OutputSafetyWin32E2E, NoLinkPlantedAtTheCopysNameIsFollowed) {
  if (!canMakeSymbolicLinks()) GTEST_SKIP() << "no symbolic link can be made here";
  // Builds a plant function for one target. The inner lambda keeps a copy of the pointer, which
  // stays valid because the callers pass string literals.
  auto link = [](const char* target) {
    return [target](const ScratchDir& d, auto&) {
      ASSERT_TRUE(symbolicLink(d.prefix() + kCopyName, d.prefix() + target));
    };
  };
  const Planted cases[] = {
      {"a link to a file outside", link("victim.bin"), Outcome::kCopied},
      {"a link to the searched file", link("app.bin"), Outcome::kSkipped},
  };
  for (const auto& c : cases) checkPlanted(c);
}

TEST(OutputSafetyWin32E2E, AFileThatAnotherRunRewritesIsLeftToIt) {
  ScratchDir dir;
  const std::string file = dir.write("f.bin", "one Trial two");
  // The other run holds the lock, as a second qorvit /P on the same file would.
  HANDLE other = CreateFileA(file.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at = {};
  // OVERLAPPED takes the 64-bit offset as two 32-bit halves. The offset comes from the platform
  // header, because a lock on a different byte would not collide with the program's.
  at.Offset = static_cast<DWORD>(platform::kRewriteLockOffset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(platform::kRewriteLockOffset >> 32);
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  auto result = runQorvit({"f.bin", "/O=Trial", "/N=Final", "/P"}, dir.path().string());
  // The lock lasts as long as the handle, so it is closed only after the run has ended.
  CloseHandle(other);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_NE(result.err.find("Fehler beim L\xF6schen: " + dir.prefix() + "f.bin"), std::string::npos)
      << result.err;
  EXPECT_EQ(dir.read("f.bin"), "one Trial two");
  // The directory holds nothing but the original, so the refused patch left neither a copy nor a
  // temporary file.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.bin"}));
}

TEST(OutputSafetyWin32E2E, ASearchedFileThatIsALinkIsNotRead) {
  if (!canMakeSymbolicLinks()) GTEST_SKIP() << "no symbolic link can be made here";
  ScratchDir dir;
  dir.write("target.bin", "Trial");
  ASSERT_TRUE(symbolicLink(dir.prefix() + "link.bin", dir.prefix() + "target.bin"));
  auto result = runQorvit({"link.bin", "/O=Trial", "/N=Final", "/P"}, dir.path().string());
  EXPECT_EQ(result.out, lines({"Trial =>Final", dir.prefix() + "link.bin Datei nicht lesbar"}));
  // The target does contain a hit, so an unchanged file shows that the patch did not reach it
  // through the link.
  EXPECT_EQ(dir.read("target.bin"), "Trial");
}

}  // namespace
