// The work on one file that the walk found.
#pragma once

#include <optional>
#include <string>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/file/run_context.h"

namespace qorvit {

/// The run's visitor: path filters, the name on the console, the search and the report.
/// directory is the path shown for the file's directory, handle that directory itself:
/// the file is opened, and its copy made and named, through the handle alone.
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

/// What processFile does once the file passed the path filters and is not one the run
/// has handled already: the name on the console, the search, the copy and the report.
void processOpenedFile(const std::string& directory, platform::Directory& handle,
                       const platform::DirEntry& entry, OpenedEntry file, RunContext& run);

/// The key of a name in RunContext::copyNames: its directory, and the name as the
/// platform compares names.
CopyName copyNameKey(platform::Directory& directory, const std::string& name);

/// True when a dry run would have written a copy under this name of the directory: the
/// real run passes over what then stands there, as its own output.
bool isNameOfCopy(RunContext& run, platform::Directory& directory, const std::string& name);

/// True when the file's directory path passes both path filters.
bool passesPathFilters(const std::string& directory, const Settings& settings);

}  // namespace qorvit
