// The temporary copy that a console control event (Ctrl+C, Ctrl+Break, closing the
// console) removes before the process ends. The run writes one copy at a time; its path is
// kept where the handler, which runs on a thread of its own, can reach it.
#pragma once

namespace platform {

/// From now on a control event removes the file at path (at most MAX_PATH bytes).
void noteTemporaryFile(const char* path);

/// The noted file has its final name, or is gone: a control event removes nothing.
void forgetTemporaryFile();

}  // namespace platform
