// Paths as the Windows file functions take them. The program's paths are ANSI bytes; they
// reach the system through the wide functions, which alone accept full names beyond
// MAX_PATH: such a name is handed over in its long form ("\\?\C:\...", "\\?\UNC\..."),
// which the wide functions take up to 32,767 characters. The long form stays inside this
// layer: the program shows every path as it was typed or listed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

/// The most UTF-16 units of a path in its long form, terminating zero included.
constexpr std::size_t kLongPathLimit = 32767;

/// ANSI text (the code page of the …A functions) in UTF-16.
std::wstring wideFromAnsi(const std::string& text);

/// UTF-16 text in the ANSI code page, with the system's best-fit choices, as the …A
/// functions give names back.
std::string ansiFromWide(const std::wstring& text);

/// The long form of a full name: "\\?\" before a drive's path, "\\?\UNC\" in place of
/// the "\\" of a share's; a name in a device form already ("\\?\", "\\.\") stays.
std::wstring longForm(const std::wstring& fullName);

/// The full name of a path (GetFullPathNameW: relative to the current directory, "." and
/// ".." resolved, "/" turned into a backslash, wildcards kept), of any length; nothing when the
/// system refuses it.
std::optional<std::wstring> fullNameOf(const std::wstring& path);

/// The name for the wide file functions: as it stands while it fits in MAX_PATH with its
/// terminating zero, else the long form of its full name.
std::wstring systemPath(const std::string& path);

}  // namespace platform
