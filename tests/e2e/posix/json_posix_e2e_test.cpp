// --json with the names that Linux allows and a text line cannot carry safely: blanks,
// quotes, backslashes, line feeds, control bytes and bytes that are no UTF-8. Every line is
// read by a strict JSON reader; the names come back byte for byte. And the notes of a file
// that cannot be read and of a copy that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/json_value.h"
#include "support/program_runner.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::JsonValue;
using testing_support::ProgramOptions;
using testing_support::ProgramResult;
using testing_support::ScratchDir;

// The name a file object gives, as its bytes: from "path" or from "path_base64".
std::string nameOf(const JsonValue& object, const std::string& key) {
  if (object.has(key + "_base64")) {
    EXPECT_FALSE(object.has(key));
    return testing_support::decodeBase64(object.at(key + "_base64").text);
  }
  return object.at(key).text;
}

TEST(JsonPosixE2E, EveryNameComesBackByteForByte) {
  struct Case {
    std::string name;
    bool base64;  ///< the name is no valid UTF-8
  };
  const Case cases[] = {
      {"with blanks.bin", false},
      {"\"quoted\".bin", false},
      {"back\\slash.bin", false},
      {"line\nfeed.bin", false},
      {"tab\tand\x01\x1F"
       "control.bin",
       false},
      {"Gr\xC3\xB6\xC3\x9F"
       "e.bin",
       false},
      {"alt\xE4.bin", true},          // Windows-1252, not UTF-8
      {"cut\xC3.bin", true},          // a UTF-8 sequence cut short
      {"sur\xED\xA0\x80.bin", true},  // a surrogate in UTF-8 form
      {"ends in 12", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write(c.name, "x Trial y");
    for (const char* threads : {"--threads=1", "--threads=4"}) {
      const ProgramResult result = testing_support::runQorvit(
          {"*", "-O=Trial", "-N=Final", "-E=+.copy", "--json", "--dry-run", threads},
          dir.path().string());
      const std::vector<JsonValue> objects = testing_support::parseJsonLines(result.out);
      ASSERT_EQ(objects.size(), 2u) << result.out;
      EXPECT_EQ(nameOf(objects[0], "path"), dir.prefix() + c.name);
      EXPECT_EQ(objects[0].has("path_base64"), c.base64);
      EXPECT_EQ(nameOf(objects[0], "would_write"), dir.prefix() + c.name + ".copy");
      EXPECT_EQ(objects[0].at("hits").integer(), 1);
    }
    // The real run names its copy the same way.
    const ProgramResult real = testing_support::runQorvit(
        {"*", "-O=Trial", "-N=Final", "-E=+.copy", "--json"}, dir.path().string());
    const std::vector<JsonValue> objects = testing_support::parseJsonLines(real.out);
    ASSERT_EQ(objects.size(), 2u) << real.out;
    EXPECT_EQ(nameOf(objects[0], "written"), dir.prefix() + c.name + ".copy");
    EXPECT_EQ(dir.read(c.name + ".copy"), "x Final y");
  }
}

TEST(JsonPosixE2E, AFileNotReadAndACopyNotWrittenHaveTheirNotes) {
  ScratchDir dir;
  dir.write("a.bin", std::string(100, '.') + "Trial" + std::string(100, '.'));
  dir.write("b.bin", "Trial");
  fs::permissions(dir.path() / "b.bin", fs::perms::none);
  ProgramOptions options;
  options.withoutPermissionOverride = true;
  options.fileSizeLimit = 101;  // the copy before the hit fits, the replacement does not
  const ProgramResult result = testing_support::runQorvit({"*", "-O=Trial", "-N=Final", "--json"},
                                                          dir.path().string(), options);
  if (result.exitCode == 126) GTEST_SKIP() << "user namespaces are not available here";
  const std::vector<JsonValue> objects = testing_support::parseJsonLines(result.out);
  ASSERT_EQ(objects.size(), 3u) << result.out;
  EXPECT_EQ(objects[0].at("note").text, "### Fehler beim Schreiben, Suche abgebrochen ###");
  EXPECT_EQ(objects[0].at("hits").integer(), 1);
  EXPECT_FALSE(objects[0].has("written"));
  EXPECT_EQ(objects[1].at("note").text, "Datei nicht lesbar");
  EXPECT_EQ(objects[1].at("hits").integer(), 0);
  EXPECT_EQ(objects[2].at("files").integer(), 2);
  EXPECT_EQ(result.exitCode, 2);
}

TEST(JsonPosixE2E, AnErrorThatEndsTheRunLeavesWholeObjectsAndItsReportOnStandardError) {
  ScratchDir dir;
  dir.write("a.bin", "Trial");
  dir.write("b.bin", std::string(200000, '.') + "Trial");
  ProgramOptions options;
  options.fileSizeLimit = 100000;  // the copy of the bytes before b.bin's hit is cut: EFBIG
  const ProgramResult result = testing_support::runQorvit(
      {"*", "-O=Trial", "-N=Final", "--json", "-V"}, dir.path().string(), options);
  const std::vector<JsonValue> objects = testing_support::parseJsonLines(result.out);
  ASSERT_EQ(objects.size(), 1u) << result.out;
  EXPECT_EQ(nameOf(objects[0], "path"), dir.prefix() + "a.bin");
  // The line that names the file, then the report that always went to standard output.
  EXPECT_EQ(result.err.rfind("Fehler bei " + dir.prefix() + "b.bin: E/A-Fehler 27", 0), 0u)
      << result.err;
  EXPECT_NE(result.err.find("\nException EInOutError in Modul qorvit bei "), std::string::npos)
      << result.err;
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
