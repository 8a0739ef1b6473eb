#include "platform/win32/wide_paths_win32.h"

#include <windows.h>

#include <cwchar>

namespace platform {

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool isDeviceForm(const std::wstring& path) {
  return startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\");
}

// A full name that the long form takes as it stands: a drive's or a share's, with
// backslashes only and no "." or ".." component, since the long form resolves nothing.
// (Resolving it again would also drop a mask's trailing dot, as in "*.".)
bool isPlainFullName(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  if (!drive && !startsWith(path, L"\\\\")) return false;
  if (path.find(L'/') != std::wstring::npos) return false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring component = path.substr(start, end - start);
    if (component == L"." || component == L"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::wstring wideFromAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), count);
  return wide;
}

std::string ansiFromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int count =
      WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(count), '\0');
  (void)WideCharToMultiByte(CP_ACP, 0, text.data(), length, ansi.data(), count, nullptr, nullptr);
  return ansi;
}

std::wstring longForm(const std::wstring& fullName) {
  if (isDeviceForm(fullName)) return fullName;
  if (startsWith(fullName, L"\\\\")) return L"\\\\?\\UNC\\" + fullName.substr(2);
  return L"\\\\?\\" + fullName;
}

std::wstring systemPath(const std::string& path) {
  const std::wstring wide = wideFromAnsi(path);
  if (wide.size() < MAX_PATH || isDeviceForm(wide)) return wide;
  if (isPlainFullName(wide)) return longForm(wide);
  // A relative name, or one with "." or "..": the system resolves it first, as the
  // short form would have been resolved.
  const std::optional<std::wstring> full = fullNameOf(wide);
  return full ? longForm(*full) : wide;
}

std::optional<std::wstring> fullNameOf(const std::wstring& path) {
  // Asked twice: the first answer is the size the name needs, without a limit of its own.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  return full;
}

}  // namespace platform
