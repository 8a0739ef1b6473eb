// The work on one file that the walk found.
#pragma once

#include <string>

#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/run_context.h"

namespace qorvit {

/// The run's visitor: path filters, the name on the console, the search and the report.
/// directory is the path shown for the file's directory, handle that directory itself:
/// the file is opened, and its copy made and named, through the handle alone.
void processFile(const std::string& directory, platform::Directory& handle,
                 const platform::DirEntry& entry, RunContext& run);

/// True when the file's directory path passes both path filters.
bool passesPathFilters(const std::string& directory, const Settings& settings);

}  // namespace qorvit
