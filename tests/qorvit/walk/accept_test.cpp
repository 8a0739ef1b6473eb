// What the walk hands to the per-file step: the path filters and the count of matching
// files, the run's own files passed over, one name handled once, a stale temporary copy
// noted once.
#include "qorvit/walk/accept.h"

#include <gtest/gtest.h>

#include <string>

#include "qorvit/cli/command_line.h"
#include "qorvit/pattern/pattern_compiler.h"
#include "support/expected_output.h"
#include "support/fake_run.h"

namespace qorvit {
namespace {

using testing_support::lines;

class AcceptTest : public ::testing::Test, protected testing_support::FakeRun {
 protected:
  void use(const std::vector<std::string>& options) {
    settings = parseCommandLine(options);
    patterns = compilePatterns(settings);
  }
  void visit(const std::string& directory, const std::string& name) {
    auto handle = fs.openDirectory(directory);
    ASSERT_TRUE(handle);
    processAccepted(directory, *handle, platform::DirEntry{name, 0, 0, 0}, run);
  }
};

TEST_F(AcceptTest, APathFilterPassesOverAFileWithoutALineOrACount) {
  fs.addFile("/d/old/a.bin", "abc");
  fs.addFile("/d/new/a.bin", "abc");
  use({"-O=abc", "-S:#/old/"});
  visit("/d/old/", "a.bin");
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(totals.filesAccepted, 0);
  visit("/d/new/", "a.bin");
  EXPECT_EQ(console.out, "/d/new/a.bin" + lines({" 1 Treffer"}));
  EXPECT_EQ(totals.filesAccepted, 1);

  use({"-O=abc", "-S:/NEW/"});
  console.out.clear();
  visit("/d/old/", "a.bin");
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(totals.filesAccepted, 1);
}

TEST_F(AcceptTest, TheRunsOwnFilesAndANameSeenBeforeAreCountedButNotHandled) {
  fs.addFile("/d/f.bin", "abc");
  fs.addFile("/p/g.bin", "abc");
  fs.addFile("/p/report.txt", "abc");
  use({"-O=abc", "-N=abcabc"});
  run.rememberNames = true;                             // the run has several search paths
  run.ownFiles.insert(fs.identityOf("/p/report.txt"));  // standard output goes there
  visit("/d/", "f.bin");
  visit("/d/", "f.bin");      // the same name from a second search path
  visit("/d/", "f.$$$.bin");  // the run's own copy, named by a later path
  visit("/p/", "report.txt");
  EXPECT_EQ(console.out, "/d/f.bin" + lines({" 1 Treffer geschrieben zu /d/f.$$$.bin"}));
  EXPECT_EQ(totals.filesAccepted, 4);  // found, so no "Keine passende Datei"
  EXPECT_EQ(fs.content("/p/report.txt"), "abc");

  use({"-O=abc", "-N=abcabc", "-P"});
  console.out.clear();
  visit("/p/", "g.bin");
  run.namesHandled.clear();
  visit("/p/", "g.bin");  // now the patched file: the run's own output
  EXPECT_EQ(console.out, "/p/g.bin" + lines({" 1 Treffer geschrieben zu /p/g.$$$.bin"}));
  EXPECT_EQ(fs.content("/p/g.bin"), "abcabc");
}

TEST_F(AcceptTest, AStaleTemporaryCopyIsNotedOnceAndNeverCounted) {
  fs.addFile("/d/.qorvit-0123456789abcdef.tmp", "abc");
  use({"-O=abc", "-N=xyz", "-P"});
  run.rememberNames = true;
  visit("/d/", ".qorvit-0123456789abcdef.tmp");
  visit("/d/", ".qorvit-0123456789abcdef.tmp");  // a second search path lists it again
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err, lines({"Hinweis: \xFC"
                                "brig gebliebene Arbeitsdatei eines abgebrochenen Laufs: "
                                "/d/.qorvit-0123456789abcdef.tmp"}));
  EXPECT_EQ(totals.filesAccepted, 0);
  EXPECT_EQ(fs.content("/d/.qorvit-0123456789abcdef.tmp"), "abc");
}

}  // namespace
}  // namespace qorvit
