/*
 * Feeds literal masks, arguments and paths to the POSIX helpers and compares the results, without
 * creating a file. Masks, option leaders and argument lists are checked from fixed strings alone;
 * full paths also depend on the process's working directory, so that test reads it first and
 * builds its expectations from it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/arguments.h"
#include "platform/paths.h"
#include "platform/posix/mask_match.h"

namespace platform {
namespace {

// Case counts, brackets are plain characters, and a final ".*" also accepts a name without a dot:
// "prog.*" takes "prog" but not "program".
TEST(MaskMatch, Wildcards) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.exe", "prog.exe", true},
      {"*.exe", "prog.EXE", false},
      {"*.exe", ".exe", true},
      {"*", "anything", true},
      {"*.*", "noext", true},
      {"*.*", "a.b", true},
      {"prog.*", "prog", true},
      {"prog.*", "prog.c", true},
      {"prog.*", "program", false},
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"", "a", false},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"*x*x*x*x*y", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", false},
      // A "*" or "?" of the mask is a wildcard whatever the name holds there.
      {"*.bin", "*x.bin", true},
      {"*.bin", "**.bin", true},
      {"x*", "x*.bin", true},
      {"*d", "*d", true},
      {"*.*", "*hidden", true},
      {"?x.bin", "*x.bin", true},
      {"?x.bin", "?x.bin", true},
      {"*", "*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
  }
}

TEST(OptionLeader, OnlyADashLeadsAnOption) {
  EXPECT_TRUE(isOptionLeader("-O=/lib64/ld.so"));
  EXPECT_TRUE(isOptionLeader("-"));
  for (const char* path :
       {"/O=abc", "/S", "/patch.bin", "/vmlinuz", "/data/fw/*.bin", "/", "file.bin"}) {
    EXPECT_FALSE(isOptionLeader(path)) << path;
  }
}

TEST(Arguments, EmptyArgumentsAreSkipped) {
  char program[] = "qorvit", empty[] = "", path[] = "x";
  // The closing null is not part of the count of 3. The program name is dropped as well as the
  // empty string, which leaves "x".
  char* argv[] = {program, empty, path, nullptr};
  EXPECT_EQ(commandLineArguments(3, argv), (std::vector<std::string>{"x"}));
}

TEST(FullPath, LexicalResolution) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  struct Case {
    std::string input;
    std::string expected;
  };
  // The root already ends in a slash, so joining "x" to it with another would give "//x"; hence
  // the separate expectation for "/".
  const Case cases[] = {
      {"/a/b/../c/./d", "/a/c/d"},
      {"//a///b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"/..", "/"},
      {"/", "/"},
      {"/a/*.exe", "/a/*.exe"},
      {"x", here == "/" ? "/x" : here + "/x"},
      {".", here},
      {"sub/", here == "/" ? "/sub/" : here + "/sub/"},
  };
  for (const auto& c : cases) EXPECT_EQ(fullPath(c.input), c.expected) << c.input;
}

TEST(FullPath, ALongerPathThanTheLimitIsRefused) {
  // The slash and 4094 letters make 4095 bytes, the longest path accepted; one letter more yields
  // no value.
  EXPECT_TRUE(fullPath("/" + std::string(4094, 'a')).has_value());
  EXPECT_FALSE(fullPath("/" + std::string(4095, 'a')).has_value());
}

}  // namespace
}  // namespace platform
