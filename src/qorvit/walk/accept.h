// Which of the files that a walk lists the run handles: the path filters, the count of
// matching files and what is handled once, written once for both walks (walk.cpp with
// processAccepted, and the walk with workers, whose committer asks at each file's turn).
//
// What is handled once:
// - a directory is entered at most once per walk (a bind mount, a loop): walk.cpp and the
//   walk with workers keep the directories they entered;
// - a file the run wrote itself (a copy, a patched file put in place) is never searched
//   again, nor its standard output or error where they are files (RunContext::ownFiles);
// - the same name reached twice (the same file given as two search paths, or a path and a
//   mask that lists it again) is handled once;
// - every other name is handled: a file with two names (hard links, a symbolic link and its
//   target) gets a line for each, and a patch puts a new file under each of them.
// Names of the form of the program's own temporary copies (platform::isTemporaryName) are
// left over from a run that was ended while it wrote: never data, so they are passed over
// with a note on standard error that names them, and left for the user to remove.
#pragma once

#include <string>

#include "platform/directory.h"
#include "qorvit/file/process_file.h"
#include "qorvit/file/run_context.h"

namespace qorvit {

/// At a listed file's turn, before it is opened. False, with nothing counted, for a file
/// whose directory path fails a path filter, and for a temporary name (noted on standard
/// error once per name). Otherwise the file matches (filesAccepted is raised), and the
/// answer is false only for a name the run has handled already. True: open the file, and
/// hand it to processOpenedFile if acceptOpened agrees.
bool accept(const std::string& directoryPath, platform::Directory& directory,
            const platform::DirEntry& entry, RunContext& run);

/// After the open: false for one of the run's own files, which is passed over without a
/// line.
bool acceptOpened(const OpenedEntry& file, const RunContext& run);
bool acceptOpened(const std::optional<platform::FileIdentity>& identity, const RunContext& run);

/// True when the file's directory path passes both path filters (the same for every file
/// of a directory).
bool passesPathFilters(const std::string& directoryPath, const Settings& settings);

/// The walk's visitor of one thread: accept, open, acceptOpened, processOpenedFile.
void processAccepted(const std::string& directoryPath, platform::Directory& directory,
                     const platform::DirEntry& entry, RunContext& run);

}  // namespace qorvit
