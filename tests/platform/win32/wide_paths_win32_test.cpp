// The names that the Windows file layer hands to the system: a name within MAX_PATH as it
// stands, a longer one in its long form, and the ANSI bytes of every name unchanged on
// the way to UTF-16 and back.
#include "platform/win32/wide_paths_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

namespace platform {
namespace {

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(WidePathsWin32, ANameBeyondMaxPathGoesInItsLongForm) {
  const std::string deep = "C:\\" + std::string(150, 'd') + "\\" + std::string(150, 'e');
  const std::string share = "\\\\server\\share\\" + std::string(260, 'f');
  struct Case {
    std::string path;
    std::wstring expected;
  };
  const Case cases[] = {
      // Within MAX_PATH with its zero: as it stands, relative or not.
      {"C:\\a\\..\\b\\*.bin", L"C:\\a\\..\\b\\*.bin"},
      {"rel\\a.bin", L"rel\\a.bin"},
      {std::string(259, 'r'), wide(std::string(259, 'r'))},
      // Beyond it: the long form of a drive's or a share's name; a mask's trailing dot stays.
      {deep + "\\*.", L"\\\\?\\" + wide(deep + "\\*.")},
      {share, L"\\\\?\\UNC\\" + wide(share.substr(2))},
      // "." and ".." are resolved first, since the long form takes every name literally.
      {deep + "\\x\\..\\.\\a.bin", L"\\\\?\\" + wide(deep + "\\a.bin")},
      {deep + "/a.bin", L"\\\\?\\" + wide(deep + "\\a.bin")},
      // Already in a device form: as it stands.
      {"\\\\?\\" + deep, L"\\\\?\\" + wide(deep)},
  };
  for (const Case& c : cases) EXPECT_TRUE(systemPath(c.path) == c.expected) << c.path;

  // A relative name beyond MAX_PATH is put after the current directory.
  const std::string relative = std::string(200, 'g') + "\\" + std::string(100, 'h');
  const std::string here = std::filesystem::current_path().string();
  const std::string separator = here.back() == '\\' ? "" : "\\";
  EXPECT_TRUE(systemPath(relative) == longForm(wide(here + separator + relative)));
}

TEST(WidePathsWin32, EveryAnsiByteComesBackUnchanged) {
  // The file names are the ANSI code page's bytes; the wide functions must give the same
  // bytes back as the ANSI ones did, the five that Windows-1252 leaves undefined too.
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  ASSERT_EQ(GetACP(), 1252u);
  const std::wstring converted = wideFromAnsi(everyByte);
  EXPECT_EQ(converted.size(), everyByte.size());
  EXPECT_EQ(converted[0xFC - 1], L'\u00FC');  // "ü"
  EXPECT_EQ(converted[0x80 - 1], L'\u20AC');  // "€"
  EXPECT_EQ(ansiFromWide(converted), everyByte);
  EXPECT_EQ(wideFromAnsi(""), L"");
  EXPECT_EQ(ansiFromWide(L""), "");
}

}  // namespace
}  // namespace platform
