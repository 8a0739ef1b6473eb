#include "qorvit/file/process_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "exe/long_section_name.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "qorvit/file/name_display.h"
#include "qorvit/file/read_progress.h"
#include "qorvit/output/cloned_copy.h"
#include "qorvit/output/output_name.h"
#include "qorvit/output/output_place.h"
#include "qorvit/pattern/replacement_composer.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/report/file_report.h"
#include "qorvit/search/one_pass_copy.h"
#include "qorvit/search/search_ahead.h"
#include "utility/ascii_case.h"

namespace qorvit {

namespace {

void workOnOpenedFile(const std::string& directory, platform::Directory& handle,
                      const platform::DirEntry& entry, OpenedEntry file, RunContext& run);

// The warning of a replacement that did not happen because the file is another run's or
// changed meanwhile; the file's name follows it.
const std::string kReplaceFailed = "Fehler beim L\xF6schen: ";

// The stretch of the file in which a hit may begin. A section's PointerToRawData and
// SizeOfRawData are unsigned 32-bit values that anyone can craft: their sum is taken in
// 64 bits, and the search clamps the range to the file.
struct SearchRange {
  int64_t start = 0;
  int64_t end = 0;
};

// The state of one file's search and copy.
struct FileJob {
  FileJob(const std::string& fullName, const std::string& name, platform::Directory& directory,
          RunContext& run, FileReport& report, const platform::FileState& opened)
      : fullName(fullName),
        name(name),
        directory(directory),
        run(run),
        report(report),
        opened(opened) {}

  const std::string& fullName;
  const std::string& name;  ///< the file's name in its directory
  platform::Directory& directory;
  RunContext& run;
  FileReport& report;
  platform::FileState opened;  ///< the searched file as it was when it was opened
  SearchRange range;
  int64_t searchStart = 0;
  int32_t hitCount = 0;
  bool writeOk = true;
  std::string outputName;
  OutputPlace outputPlace;
  /// Patch mode: the lock against other runs rewriting the file, taken at the first hit.
  std::unique_ptr<platform::RewriteLock> lock;
  std::unique_ptr<platform::TemporaryFile> output;
  bool outputCreated = false;  ///< in a dry run: the real run would have created it
  /// A second handle of the searched file for a search that runs ahead of the copy;
  /// nothing when the file is searched on this thread.
  std::unique_ptr<platform::InputFile> searchAheadFile;
  /// The copy is a clone of the whole file: only the hits are written into it, in place.
  std::optional<ClonedCopy> cloned;
  /// The copy goes on in one pass with the search, which writes the bytes between the hits.
  std::unique_ptr<OnePassCopy> onePass;
  /// The counts of a progress line, where the file shows one.
  std::shared_ptr<ReadProgress> progress;
  /// Patch mode: the names that the patched file had besides this one, which keep the old
  /// bytes (the patch is a new file under this name).
  int64_t otherNames = 0;
};

// True when a section header names the section typed in -Section: by its 8 name bytes,
// or by the long name in the string table that a name "/<offset>" stands for (compared
// with the same zero padding as the typed name).
bool namesSection(const exe::TPESectionHeader& header, RunContext& run) {
  const std::string& wanted = run.settings.sectionName;
  if (header.name() == wanted) return true;
  std::optional<std::string> longName = exe::ExeLongSectionName(run.exe, header);
  if (!longName) return false;
  if (longName->size() < 8) longName->resize(8, '\0');
  return *longName == wanted;
}

// Probes the file (its own reader of the very file that is searched) and looks the section
// up by its name. Returns nothing, with the reason in refused, when the file has no such
// section.
std::optional<SearchRange> probedSectionRange(const std::string& fullName,
                                              platform::OpenedFile file, RunContext& run,
                                              FileOutcome::Kind& refused) {
  if (exe::ExeProbe(run.exe, fullName, 'N', std::move(file)) != 0) {
    refused = FileOutcome::Kind::kNotExecutable;
    return std::nullopt;
  }
  if (run.exe.kind != exe::ExeKind::PE) {
    refused = FileOutcome::Kind::kNotPe;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < run.exe.sectionList.count(); ++i) {
    const exe::TPESectionHeader& header = run.exe.sectionList.at(i);
    if (namesSection(header, run)) {
      const int64_t start = header.pointerToRawData();
      return SearchRange{start, start + header.sizeOfRawData()};
    }
  }
  refused = FileOutcome::Kind::kNoSection;
  return std::nullopt;
}

std::optional<SearchRange> sectionRange(const std::string& fullName, platform::OpenedFile file,
                                        RunContext& run, FileOutcome::Kind& refused) {
  const std::optional<SearchRange> range =
      probedSectionRange(fullName, std::move(file), run, refused);
  // The probe's reader goes as soon as the range is known: Windows cannot put a copy in
  // the place of a file that any reader still holds (a walk's worker that probed it, say).
  exe::ExeRelease(run.exe);
  return range;
}

// The bytes written in place of a hit: the new string, or, when it copies or adds, the one
// composed from the hit's bytes (in composed).
const std::string& replacementFor(FileJob& job, int64_t hit, std::string& composed) {
  const CompiledPatterns& patterns = job.run.patterns;
  // The bytes found are read back only when the replacement is made of them.
  if (!patterns.needsComposition) return patterns.newPattern;
  std::string& hitBytes = job.run.hitBytes;
  hitBytes = patterns.oldPattern;
  (void)job.run.sharedFile.readAt(hit, static_cast<int64_t>(hitBytes.size()), hitBytes.data());
  composed = composeReplacement(patterns.newPattern, patterns.newMask, hitBytes);
  return composed;
}

// The hit in the file's report: with -V the bytes around it and, in a dry run of a replace,
// the bytes the copy would hold in its place.
void reportHit(FileJob& job, int64_t hit) {
  HitView view;
  view.offset = hit;
  view.length = static_cast<int64_t>(job.run.patterns.oldPattern.size());
  if (job.report.wantsDump()) {
    view.dumpStart = hit > 4 ? hit - 4 : hit;
    view.dump.assign(static_cast<std::size_t>(view.length) + 16, 0);
    (void)job.run.sharedFile.readAt(view.dumpStart, static_cast<int64_t>(view.dump.size()),
                                    view.dump.data());
    if (job.run.settings.dryRun && job.run.settings.newGiven) {
      std::string composed;
      view.replacement = replacementFor(job, hit, composed);
    }
  }
  job.report.hit(view);
}

// A dry run stops where the real run would create: it meets the refusal that the
// permissions or the mount tell of, as the creation would.
void refuseAsCreationWould(platform::Directory& directory) {
  if (const int code = directory.refusesNewFiles()) throw platform::IoError(code);
}

// The copy is a new file under a fresh temporary name, created at the file's first hit:
// in patch mode beside the searched file (which it replaces in the end), otherwise in the
// directory of its own name (which it takes when it is complete). Nothing that stands
// under either name is ever opened.
void createCopy(FileJob& job) {
  // The copy takes what the file was (its owner, permissions, ACLs, ...) from the open file.
  const std::unique_ptr<platform::InputFile> source =
      job.run.settings.dryRun ? nullptr : job.run.sharedFile.duplicateFile();
  if (job.run.settings.patchInPlace) {
    // Another run that rewrites this file at the same time would lose one of the two
    // patches; the warning ends this run before anything is written.
    if (job.lock && !job.lock->tryAcquire()) fatalMessage(kReplaceFailed, job.fullName, 4);
  }
  try {
    if (job.run.settings.patchInPlace) {
      if (job.run.settings.dryRun) {
        refuseAsCreationWould(job.directory);
      } else {
        job.output = job.directory.createTemporary(job.opened, source.get(),
                                                   platform::CopyPurpose::kReplacement);
      }
    } else {
      if (job.outputPlace.directory == nullptr) {
        throw platform::IoError(job.outputPlace.openError);
      }
      if (job.run.settings.dryRun) {
        refuseAsCreationWould(*job.outputPlace.directory);
      } else {
        job.output = job.outputPlace.directory->createTemporary(job.opened, source.get(),
                                                                platform::CopyPurpose::kCopy);
      }
    }
  } catch (platform::RunError& error) {
    error.setSubjectOnce(platform::MixedText("Kopie nicht angelegt: ").bytes(job.outputName));
    throw;
  }
  job.outputCreated = true;
  if (job.run.settings.dryRun) return;
  // When every replacement is as long as its hit, a clone of the whole file needs only the
  // hits written: where the file system shares storage between files, the unchanged bytes
  // are never copied. Elsewhere the clone is refused, and the copy goes front to back.
  const CompiledPatterns& patterns = job.run.patterns;
  if (patterns.newPattern.size() == patterns.oldPattern.size() &&
      job.run.sharedFile.cloneInto(*job.output)) {
    job.cloned.emplace(job.run.sharedFile, *job.output);
  }
}

// Appends the unchanged bytes before the hit and the replacement to the output, which is
// created at the file's first hit.
void writeHit(FileJob& job, int64_t hit) {
  tfile::Tfile& file = job.run.sharedFile;
  if (!job.outputCreated) createCopy(job);
  if (job.run.settings.dryRun) return;
  // The first copy starts at offset 0, also when only a section is searched.
  const int64_t copyStart = job.hitCount == 1 ? 0 : job.searchStart;
  if (job.onePass) {
    job.onePass->raiseFailedWrite();  // it wrote the bytes before the hit
  } else if (!job.cloned && !file.copyRange(copyStart, hit - copyStart, *job.output)) {
    job.writeOk = false;
    return;
  }
  std::string composed;
  const std::string& replacement = replacementFor(job, hit, composed);
  const auto size = static_cast<int32_t>(replacement.size());
  const platform::WriteResult written = job.cloned    ? job.cloned->writeHit(hit, replacement)
                                        : job.onePass ? job.onePass->writeReplacement(replacement)
                                                      : job.output->write(replacement.data(), size);
  if (written.errorCode != 0 || written.written < size) {
    job.writeOk = false;
  }
}

// The search on a thread of its own that runs ahead of the copy, where the file has a
// second handle for it; otherwise on this thread.
std::unique_ptr<HitSource> searchAheadOrHere(FileJob& job, const HitSearch& search) {
  if (job.searchAheadFile) {
    auto reader =
        std::make_unique<tfile::Tfile>(job.run.sharedFile.windowSize(), job.run.fileSystem);
    if (reader->open(job.fullName, {std::move(job.searchAheadFile), job.opened})) {
      try {
        return std::make_unique<SearchAhead>(std::move(reader), search);
      } catch (const std::system_error&) {
        // No thread to be had: the search runs here.
      }
    }
  }
  return std::make_unique<SearchHere>(job.run.sharedFile, search);
}

std::unique_ptr<HitSource> searchByThreads(FileJob& job, const HitSearch& search) {
  return std::make_unique<SearchByThreads>(job.run.sharedFile, search, job.run.threads.split());
}

// The search of the file: on this thread, by worker threads, or, for a copy of a big file,
// on a thread of its own that runs ahead of the copy; the hits are the same either way.
std::unique_ptr<HitSource> hitSourceFor(FileJob& job, const HitSearch& search) {
  if (job.run.threads.searchesByThreads()) return searchByThreads(job, search);
  return searchAheadOrHere(job, search);
}

// A copy written front to back measured faster with one search running ahead of it than
// with the workers, so a copy starts with that; when the first hit made the copy a clone,
// its writes are only the hits' pages and the search is the whole cost, so the workers take
// the rest of a long range. Whether it is a clone is known only at the first hit.
bool searchTheRestByThreads(const FileJob& job, const HitSearch& rest) {
  return job.hitCount == 1 && job.cloned && !job.run.lookAhead &&
         job.run.threads.threadsPay(rest.rangeEnd - rest.rangeStart);
}

// A big file's copy front to back goes on behind its first hit in one pass with the
// search: read once, instead of by the search and again by the copy.
bool copyTheRestInOnePass(const FileJob& job) {
  return job.hitCount == 1 && job.output && !job.cloned && !job.run.lookAhead &&
         job.run.threads.searchesAhead(job.run.sharedFile.fileSize());
}

// The one pass, reading the file through handle, a second handle of its own.
std::unique_ptr<OnePassCopy> onePassFor(FileJob& job, const HitSearch& rest,
                                        std::unique_ptr<platform::InputFile> handle) {
  // The copy holds the bytes before the first hit and its replacement.
  const int64_t copyLength = rest.rangeStart - static_cast<int64_t>(rest.pattern.size()) +
                             static_cast<int64_t>(job.run.patterns.newPattern.size());
  auto pass = std::make_unique<OnePassCopy>(std::move(handle), job.run.sharedFile.fileSize(), rest,
                                            *job.output, copyLength, job.run.threads.blockSize);
  if (job.progress) {
    // The copy's writes tell its progress, as the range copy's do.
    pass->onCopied([progress = job.progress](int64_t copied) {
      progress->copying = true;
      progress->copyEnd = copied;
    });
  }
  return pass;
}

void searchAndWrite(FileJob& job) {
  const Settings& settings = job.run.settings;
  const CompiledPatterns& patterns = job.run.patterns;
  tfile::Tfile& file = job.run.sharedFile;
  const int64_t length = static_cast<int64_t>(patterns.oldPattern.size());
  job.searchStart = job.range.start;

  const HitSearch search{patterns.oldPattern, patterns.jokerByte, settings.ignoreCase,
                         job.range.start,     job.range.end,      settings.maxHits};
  // The hits behind the first, when the search changes hands there.
  HitSearch rest = search;
  {
    // Ends before the file is closed: a search thread stops when the loop is left.
    std::unique_ptr<HitSource> hits = hitSourceFor(job, search);
    HitSource* source = hits.get();
    int64_t hit = 0;
    while (source->next(hit)) {
      ++job.hitCount;
      // --quiet on a search: the first hit decides the exit code, and nothing is shown.
      if (settings.reportFormat == ReportFormat::None && !settings.newGiven) {
        throw FirstHitFound{};
      }
      if (job.report.wantsHit()) reportHit(job, hit);
      // A look ahead writes nothing: the committer repeats a file with hits in a write run.
      if (settings.newGiven && job.run.lookAhead) break;
      if (settings.newGiven) {
        writeHit(job, hit);
        if (!job.writeOk) break;
      }
      job.searchStart = hit + length;
      if (job.hitCount >= settings.maxHits) break;
      rest.rangeStart = job.searchStart;
      rest.maxHits = settings.maxHits - job.hitCount;
      if (searchTheRestByThreads(job, rest)) {
        // The hits from behind this one are those the whole search finds there.
        hits.reset();  // the search ahead stops before the workers start
        hits = searchByThreads(job, rest);
        source = hits.get();
      } else if (copyTheRestInOnePass(job)) {
        if (auto handle = file.duplicateFile()) {
          hits.reset();  // the search ahead stops: the one pass reads the rest
          job.onePass = onePassFor(job, rest, std::move(handle));
          source = job.onePass.get();
        }
      }
    }
  }

  if (settings.newGiven && job.outputCreated && job.writeOk && !settings.dryRun) {
    if (job.cloned) {
      // The clone holds the rest already; like the copy of the rest, it stands only for a
      // file that has not been cut short meanwhile.
      if (file.hasShrunk()) job.writeOk = false;
    } else if (job.onePass) {
      if (!job.onePass->copyTheRest()) job.writeOk = false;
    } else {
      const int64_t rest = file.fileSize() - job.searchStart;
      if (!file.copyRange(job.searchStart, rest, *job.output)) {
        job.writeOk = false;
      }
    }
  }
  job.onePass.reset();  // its thread stops and its handle is closed with the file
  (void)file.close();
}

// Windows refuses to replace a file, or to rename over it, while any reader holds it open:
// none of the run's own workers that look ahead may hold it then.
FilesHeld::Write workersLetGoOf(RunContext& run,
                                const std::optional<platform::FileIdentity>& file) {
  if (run.filesHeldAhead == nullptr || !file) return FilesHeld::Write{};
  return run.filesHeldAhead->write(*file);
}

// Gives the closed copy its own name: whatever stands there is replaced.
int moveToOutputName(FileJob& job) {
  platform::Directory& directory = *job.outputPlace.directory;
  std::optional<platform::FileIdentity> standing;
  if (job.run.filesHeldAhead != nullptr) {
    if (auto state = directory.stateOf(job.outputPlace.name)) standing = state->identity;
  }
  const FilesHeld::Write write = workersLetGoOf(job.run, standing);
  return job.output->moveTo(directory, job.outputPlace.name);
}

// Gives the complete copy the name it was made for, or removes it when it is not complete.
// The copy's identity is remembered: the run's own output is never searched again.
void finishCopy(FileJob& job) {
  if (!job.writeOk || job.output->carryAttributes() != 0) {
    job.writeOk = false;
    job.output.reset();  // nothing half-written stays
    return;
  }
  job.output->close();
  if (moveToOutputName(job) != 0) {
    job.writeOk = false;
    job.output.reset();
    return;
  }
  job.run.ownFiles.insert(job.output->identity());
}

// Puts the complete, durable copy in the searched file's place in one step, provided it is
// still the file that was read.
void replaceSearchedFile(FileJob& job) {
  exe::ExeRelease(job.run.exe);
  // A file that cannot keep what it was (an ACL, a capability) is not replaced.
  if (job.output->carryAttributes() != 0 || job.output->flushToStableStorage() != 0) {
    job.writeOk = false;  // the searched file stays as it was
    job.output.reset();
    return;
  }
  job.output->close();
  // Its other names, as they are at the patch (the replace itself refuses a changed file).
  const std::optional<platform::FileState> now = job.directory.stateOf(job.name);
  const int64_t links = now && now->identity == job.opened.identity ? now->links : 1;
  int errorCode = 0;
  platform::ReplaceOutcome outcome;
  {
    const FilesHeld::Write write = workersLetGoOf(job.run, job.opened.identity);
    outcome = job.output->replace(job.name, job.opened, std::move(job.lock), errorCode);
  }
  switch (outcome) {
    case platform::ReplaceOutcome::kReplaced:
      job.run.ownFiles.insert(job.output->identity());
      job.otherNames = links - 1;
      return;
    case platform::ReplaceOutcome::kNotTheCopy:
      // Someone swapped the copy's temporary name: what they put there is not this run's.
      job.writeOk = false;
      job.output.reset();
      return;
    case platform::ReplaceOutcome::kFileChanged:
      // Someone else wrote, replaced or removed the file meanwhile: their version stays,
      // and the copy of the older one is dropped.
      job.output.reset();
      fatalMessage(kReplaceFailed, job.fullName, 4);
    case platform::ReplaceOutcome::kRefused:
      // The complete copy stays under its own name, as the report line says, but as a
      // copy: a patched program beside its file must not run with the file's rights.
      if (job.outputPlace.directory != nullptr && job.output->dropPrivileges() == 0 &&
          moveToOutputName(job) == 0) {
        job.run.ownFiles.insert(job.output->identity());
      }
      fatalMessage("Fehler beim L\xF6schen", 4);
  }
}

// The dry run's end of a file with hits: what the replacement would meet, found without
// it; a copy's name is kept, for the real run would pass over what stands there now.
void finishDryRun(FileJob& job) {
  if (job.run.settings.patchInPlace) {
    const std::optional<platform::FileState> now = job.directory.stateOf(job.name);
    if (!now || !platform::unchangedSince(*now, job.opened)) {
      fatalMessage(kReplaceFailed, job.fullName, 4);
    }
    job.otherNames = now->links - 1;
    return;
  }
  job.run.copyNames.insert(copyNameKey(*job.outputPlace.directory, job.outputPlace.name));
}

void writeReport(FileJob& job) {
  FileOutcome outcome;
  outcome.hits = job.hitCount;
  if (job.hitCount == job.run.settings.maxHits) outcome.maxReachedAt = job.searchStart;
  if (!job.writeOk) {
    ++job.run.totals.failedWrites;
    outcome.copy = FileOutcome::Copy::kFailed;
  } else if (job.outputCreated) {
    outcome.copy =
        job.run.settings.dryRun ? FileOutcome::Copy::kWouldWrite : FileOutcome::Copy::kWritten;
    outcome.outputName = job.outputName;
    outcome.shownOutputName = shownOnConsole(job.outputName, job.run.console);
    outcome.otherNames = job.otherNames;
  }
  job.report.end(outcome);
  job.run.lookAheadFinal = job.hitCount == 0;
}

// A file that was not searched: its message in the report.
void reportUnsearched(FileReport& report, FileOutcome::Kind kind) {
  FileOutcome outcome;
  outcome.kind = kind;
  report.end(outcome);
}

// On a terminal, a big file's search or copy shows how far it is once it takes a while:
// its reads and copies are counted for that.
std::shared_ptr<ReadProgress> countForProgress(platform::OpenedFile& opened, FileReport& report,
                                               const RunContext& run) {
  if (run.lookAhead || !opened.file || opened.state.size < kNameShownFirstFrom ||
      !report.mayShowProgress()) {
    return nullptr;
  }
  auto progress = std::make_shared<ReadProgress>();
  opened.file = countedInput(std::move(opened.file), progress);
  return progress;
}

void watchProgress(FileJob& job, std::shared_ptr<ReadProgress> progress) {
  job.progress = progress;
  if (!job.run.progress) job.run.progress = std::make_shared<ProgressLine>(job.run.console);
  const SearchRange range = job.range;
  const int64_t size = job.run.sharedFile.fileSize();
  job.report.watch(*job.run.progress, [progress, range, size] {
    // A copy front to back is the slower of the two: once it runs, it tells.
    if (progress->copying.load()) return ProgressSample{progress->copyEnd.load(), size};
    const int64_t searched = std::clamp<int64_t>(progress->readEnd.load() - range.start, 0,
                                                 std::max<int64_t>(range.end - range.start, 0));
    return ProgressSample{searched, range.end - range.start};
  });
}

}  // namespace

CopyName copyNameKey(platform::Directory& directory, const std::string& name) {
  return {directory.identity(), platform::fileNamesIgnoreCase() ? utility::upperAscii(name) : name};
}

bool isNameOfCopy(RunContext& run, platform::Directory& directory, const std::string& name) {
  return !run.copyNames.empty() && run.copyNames.count(copyNameKey(directory, name)) > 0;
}

void closeFilesOf(RunContext& run) {
  try {
    (void)run.sharedFile.close();
    exe::ExeRelease(run.exe);
  } catch (const platform::IoError&) {
    // A handle whose close failed is gone all the same.
  }
}

OpenedEntry openEntry(platform::Directory& handle, const platform::DirEntry& entry) {
  OpenedEntry file;
  try {
    file.opened = handle.openFile(entry.name);
    file.identity = file.opened.state.identity;
  } catch (const platform::IoError&) {
    // Not readable; its identity still keeps it from being reported twice.
    if (auto state = handle.stateOf(entry.name)) file.identity = state->identity;
  }
  return file;
}

void processFile(const std::string& directory, platform::Directory& handle,
                 const platform::DirEntry& entry, RunContext& run) {
  processOpenedFile(directory, handle, entry, openEntry(handle, entry), run);
}

void processOpenedFile(const std::string& directory, platform::Directory& handle,
                       const platform::DirEntry& entry, OpenedEntry file, RunContext& run) {
  try {
    workOnOpenedFile(directory, handle, entry, std::move(file), run);
  } catch (platform::RunError& error) {
    // An error that ends the run names the file on standard error.
    error.setSubjectOnce(platform::MixedText("Fehler bei ").bytes(directory + entry.name));
    throw;
  }
}

namespace {

void workOnOpenedFile(const std::string& directory, platform::Directory& handle,
                      const platform::DirEntry& entry, OpenedEntry file, RunContext& run) {
  const Settings& settings = run.settings;
  platform::OpenedFile& opened = file.opened;
  const std::optional<platform::FileIdentity>& identity = file.identity;
  run.lookAheadFinal = false;

  const std::string fullName = directory + entry.name;
  FileReport report(settings, run.console, run.totals);
  report.begin(fullName, toOemDisplay(fullName, run.console));

  FileJob job(fullName, entry.name, handle, run, report, opened.state);
  if (settings.sectionGiven) {
    FileOutcome::Kind refused = FileOutcome::Kind::kSearched;
    auto section = sectionRange(
        fullName, {opened.file ? opened.file->duplicate() : nullptr, opened.state}, run, refused);
    if (!section) {
      reportUnsearched(report, refused);
      return;
    }
    job.range = *section;
  }

  if (settings.newGiven) {
    job.outputName = outputNameFor(fullName, settings.extensionRule);
    job.outputPlace = outputPlaceFor(job.outputName, directory, handle);
    // Writing the copy over the file being read would destroy it, whether the names are
    // the same or the copy's name already stands for this file (a link).
    std::optional<platform::FileState> existing;
    if (identity && job.outputPlace.directory != nullptr) {
      existing = job.outputPlace.directory->stateOf(job.outputPlace.name);
    }
    if (sameFileName(job.outputName, fullName) || (existing && existing->identity == *identity)) {
      reportUnsearched(report, FileOutcome::Kind::kSameAsInput);
      return;
    }
    if (settings.patchInPlace && opened.file && !run.lookAhead) {
      job.lock = opened.file->rewriteLock();
    }
  }

  std::shared_ptr<ReadProgress> progress = countForProgress(opened, report, run);
  // A copy of a big file is written while its search runs ahead on a second handle.
  if (settings.newGiven && !settings.dryRun && opened.file &&
      run.threads.searchesAhead(opened.state.size) && !run.lookAhead) {
    job.searchAheadFile = opened.file->duplicate();
  }
  if (!run.sharedFile.open(fullName, std::move(opened))) {
    // Not searched, so not reported with a count of hits.
    reportUnsearched(report, FileOutcome::Kind::kNotReadable);
    return;
  }
  if (!settings.sectionGiven) job.range = SearchRange{0, run.sharedFile.fileSize()};
  report.searchStarts(run.sharedFile.fileSize());
  if (progress) watchProgress(job, std::move(progress));

  searchAndWrite(job);
  if (job.outputCreated) {
    if (settings.dryRun) {
      finishDryRun(job);
    } else if (settings.patchInPlace && job.writeOk) {
      replaceSearchedFile(job);
    } else {
      finishCopy(job);
    }
  }
  writeReport(job);
  run.totals.totalHits = addHits(run.totals.totalHits, job.hitCount);
}

}  // namespace

}  // namespace qorvit
