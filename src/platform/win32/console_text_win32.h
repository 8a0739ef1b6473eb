// The program's own texts on a Windows console. They are Windows-1252 bytes, while a
// console shows the bytes it is given in its output code page (850 on a German Windows):
// "gültiger" came out as "g³ltiger". On a console they are converted to that code page;
// written to a file or a pipe, they stay the bytes they are.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

/// The output code page of the console that handle writes to; 0 when it writes elsewhere
/// (a file, a pipe, NUL) or there is no such handle.
unsigned consoleCodePageOf(HANDLE handle);

/// The program's own Windows-1252 text as a console with that output code page shows it
/// (a character that the code page lacks becomes its default character); unchanged for 0
/// (no console) and 1252.
std::string ownTextForConsole(std::string_view text, unsigned codePage);

}  // namespace platform
