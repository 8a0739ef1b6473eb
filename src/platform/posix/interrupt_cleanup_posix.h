// The temporary copy that an interrupt removes before the process ends. The run writes one
// copy at a time; its directory descriptor and name are kept where a signal handler can
// reach them without allocating or locking.
#pragma once

namespace platform {

/// From now on an interrupt removes the file name (at most 63 bytes) of the directory
/// directoryFd; directoryFd must stay open until forgetTemporaryFile.
void noteTemporaryFile(int directoryFd, const char* name);

/// The noted file has its final name, or is gone: an interrupt removes nothing.
void forgetTemporaryFile();

}  // namespace platform
