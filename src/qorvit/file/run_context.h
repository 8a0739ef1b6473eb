// Everything that the per-file step works with during a run, gathered in one place so
// that a test can build its own.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "exe/exe_probe.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "qorvit/parallel/held_keys.h"
#include "qorvit/pattern/compiled_patterns.h"
#include "qorvit/records/handled_names.h"
#include "qorvit/records/settings.h"
#include "qorvit/search/thread_plan.h"
#include "tfile/tfile.h"

namespace qorvit {

class ProgressLine;

/// A name in a directory, by the directory's identity.
using CopyName = std::pair<platform::FileIdentity, std::string>;

/// The files that a walk's workers hold open while they look ahead, by identity.
using FilesHeld = HeldKeys<platform::FileIdentity>;

/// The window of every reader the run searches with: the shared one and each worker's.
constexpr int32_t kWindowSize = 8192;

struct RunContext {
  const Settings& settings;
  const CompiledPatterns& patterns;
  RunTotals& totals;
  tfile::Tfile& sharedFile;
  platform::Console& console;
  platform::FileSystem& fileSystem;
  exe::ExeAnalysis& exe;
  /// The bytes of the hit being written, as found in the file.
  std::string hitBytes;
  /// The run's own files by identity: the copies it wrote, the files its patches put in
  /// place, its standard output and error where they are files. None of them is ever
  /// searched, whatever name leads to it (see walk/accept.h).
  std::set<platform::FileIdentity> ownFiles;
  /// The names the run has handled, by their directory's identity and their name, kept
  /// only while a later search path may reach them again (rememberNames).
  HandledNames namesHandled{};
  bool rememberNames = false;
  /// Who searches what with how many threads (one thread unless the run or a test says
  /// otherwise).
  ThreadPlan threads{};
  /// A worker's look ahead at a file: it is searched, nothing is written, and when the
  /// run would write, the search ends at the first hit (the committer repeats that file).
  bool lookAhead = false;
  /// Set by a look ahead that ended with its report line and no hit: a write run would
  /// have done nothing more with the file.
  bool lookAheadFinal = false;
  /// Set while workers look ahead at files that this run may write over: before it
  /// replaces a file or renames a copy over one, it waits until none of them holds it.
  FilesHeld* filesHeldAhead = nullptr;
  /// A dry run: the names its copies would have had (copyNameKey).
  std::set<CopyName> copyNames{};
  /// The line that shows how far a long search or copy is, made at the first one.
  std::shared_ptr<ProgressLine> progress{};
};

}  // namespace qorvit
