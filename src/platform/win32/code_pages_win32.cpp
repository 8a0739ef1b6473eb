// Code pages on Windows: the system's own conversions from the ANSI code page.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/code_pages.h"

namespace platform {

void charToOem(std::string& text) {
  const std::size_t length = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  if (length == 0) return;
  std::string converted = text.substr(0, length);
  // CharToOemA converts in place and stops at the zero byte; bytes after it stay.
  CharToOemA(converted.c_str(), converted.data());
  text.replace(0, length, converted);
}

std::string ansiToUtf16(const std::string& text) {
  std::string wide;
  if (text.empty()) return wide;
  const int length = static_cast<int>(text.size());
  std::vector<wchar_t> units(text.size());
  // An explicit length: zero bytes are converted like any other byte.
  const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), length, units.data(), length);
  wide.reserve(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    const auto unit = static_cast<uint16_t>(units[static_cast<std::size_t>(i)]);
    wide.push_back(static_cast<char>(unit & 0xFF));
    wide.push_back(static_cast<char>(unit >> 8));
  }
  return wide;
}

// The console shows the OEM code page; the file system speaks the ANSI one.
std::string fileNameForConsole(const std::string& name) {
  std::string shown = name;
  charToOem(shown);
  return shown;
}

std::string fileNameInUtf8(const std::string& name) {
  if (name.empty()) return name;
  const int length = static_cast<int>(name.size());
  std::vector<wchar_t> units(name.size());
  const int count = MultiByteToWideChar(CP_ACP, 0, name.data(), length, units.data(), length);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, units.data(), count, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace platform
