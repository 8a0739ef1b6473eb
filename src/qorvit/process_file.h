// The work on one file that the walk found.
#pragma once

#include <string>

#include "platform/platform.h"
#include "qorvit/run_context.h"

namespace qorvit {

/// The run's visitor: path filters, the name on the console, the search and the report.
void processFile(const std::string& directory, const platform::DirEntry& entry, RunContext& run);

/// True when the file's directory path passes both path filters.
bool passesPathFilters(const std::string& directory, const Settings& settings);

}  // namespace qorvit
