#include "platform/win32/console_text_win32.h"

#include "platform/terminal_text.h"

namespace platform {

unsigned consoleCodePageOf(HANDLE handle) {
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return 0;
  }
  return GetConsoleOutputCP();
}

std::string ownTextForConsole(std::string_view text, unsigned codePage) {
  if (codePage == 0 || codePage == 1252 || text.empty()) return std::string(text);
  // Through UTF-16 by the Windows-1252 table itself, whatever the system's ANSI code page.
  std::wstring wide;
  wide.reserve(text.size());
  for (char c : text)
    wide.push_back(static_cast<wchar_t>(windows1252ToUnicode(static_cast<uint8_t>(c))));
  const int length = static_cast<int>(wide.size());
  const int count =
      WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return std::string(text);  // a code page the system cannot convert to
  std::string shown(static_cast<std::size_t>(count), '\0');
  (void)WideCharToMultiByte(codePage, 0, wide.data(), length, shown.data(), count, nullptr,
                            nullptr);
  return shown;
}

}  // namespace platform
