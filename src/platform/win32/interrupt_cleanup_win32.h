// The temporary copy that a console control event (Ctrl+C, Ctrl+Break, closing the
// console) removes before the process ends. The run writes one copy at a time; its path is
// kept where the handler, which runs on a thread of its own, can reach it.
#pragma once

#include <string>

namespace platform {

/// From now on a control event removes the file at path, a name for the wide file
/// functions (wide_paths_win32.h) of at most kLongPathLimit units.
void noteTemporaryFile(const std::wstring& path);

/// The noted file has its final name, or is gone: a control event removes nothing.
void forgetTemporaryFile();

}  // namespace platform
