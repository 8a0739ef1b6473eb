// The names a run has handled: a name is new once per directory, the same name in another
// directory is another name, and the table keeps every name across its growth and clear.
#include "qorvit/records/handled_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qorvit {
namespace {

const platform::FileIdentity kDirectoryA{1, 10};
const platform::FileIdentity kDirectoryB{1, 11};
const platform::FileIdentity kOtherVolume{2, 10};  // A's number on another volume

TEST(HandledNames, ANameIsNewOncePerDirectory) {
  struct Step {
    platform::FileIdentity directory;
    std::string name;
    bool isNew;
  };
  const Step steps[] = {
      {kDirectoryA, "f.bin", true},  {kDirectoryA, "f.bin", false},
      {kDirectoryB, "f.bin", true},  // the same name in another directory
      {kOtherVolume, "f.bin", true}, {kDirectoryA, "F.bin", true},  // names are bytes: case counts
      {kDirectoryA, "f.bi", true},  // a prefix of a name handled is not that name
      {kDirectoryA, "", true},       {kDirectoryA, "", false},
      {kDirectoryB, "f.bin", false},
  };
  HandledNames names;
  EXPECT_FALSE(names.contains(kDirectoryA, "f.bin"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(names.insert(step.directory, step.name), step.isNew);
    EXPECT_TRUE(names.contains(step.directory, step.name));
  }
  EXPECT_FALSE(names.contains(kDirectoryB, "F.bin"));
}

TEST(HandledNames, EveryNameStaysThroughGrowthAndNoneAfterClear) {
  HandledNames names;
  // Far beyond the first table, in two directories whose names are the same.
  constexpr int kNames = 20000;
  for (int i = 0; i < kNames; ++i) {
    ASSERT_TRUE(names.insert(kDirectoryA, std::to_string(i)));
    ASSERT_TRUE(names.insert(kDirectoryB, std::to_string(i)));
  }
  for (int i = 0; i < kNames; ++i) {
    ASSERT_FALSE(names.insert(kDirectoryA, std::to_string(i)));
    ASSERT_TRUE(names.contains(kDirectoryB, std::to_string(i)));
  }
  EXPECT_FALSE(names.contains(kDirectoryA, std::to_string(kNames)));

  names.clear();
  EXPECT_FALSE(names.contains(kDirectoryA, "0"));
  EXPECT_TRUE(names.insert(kDirectoryA, "0"));
  EXPECT_FALSE(names.insert(kDirectoryA, "0"));
}

}  // namespace
}  // namespace qorvit
