// The work on one file that the walk found.
#pragma once

#include <optional>
#include <string>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/file/run_context.h"

namespace qorvit {

/// The work on one file of a directory: it is opened (openEntry), then processOpenedFile.
/// directory is the path shown for the file's directory, handle that directory itself:
/// the file is opened, and its copy made and named, through the handle alone. Which files
/// the walk hands over is the walk's business (walk/accept.h).
void processFile(const std::string& directory, platform::Directory& handle,
                 const platform::DirEntry& entry, RunContext& run);

/// A file of a directory as the per-file step opens it: the open file (none when it is
/// not readable) and which file it is (also for an unreadable file, when that is known).
struct OpenedEntry {
  platform::OpenedFile opened;
  std::optional<platform::FileIdentity> identity;
};

/// Opens the entry's file through its directory; never raises for a refused open.
OpenedEntry openEntry(platform::Directory& handle, const platform::DirEntry& entry);

/// The work on an opened file: the name on the console, the search, the copy and the
/// report. Every file that reaches it gets its line.
void processOpenedFile(const std::string& directory, platform::Directory& handle,
                       const platform::DirEntry& entry, OpenedEntry file, RunContext& run);

/// Closes whatever of a file the per-file step may still hold open for the run (its
/// reader, the section probe's): a file that failed may have left them so.
void closeFilesOf(RunContext& run);

/// The key of a name in RunContext::copyNames: its directory, and the name as the
/// platform compares names.
CopyName copyNameKey(platform::Directory& directory, const std::string& name);

/// True when a dry run would have written a copy under this name of the directory: the
/// real run passes over what then stands there, as its own output.
bool isNameOfCopy(RunContext& run, platform::Directory& directory, const std::string& name);

}  // namespace qorvit
