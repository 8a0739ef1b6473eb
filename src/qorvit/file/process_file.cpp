#include "qorvit/file/process_file.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "exe/long_section_name.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "qorvit/file/name_display.h"
#include "qorvit/output/cloned_copy.h"
#include "qorvit/output/output_name.h"
#include "qorvit/output/output_place.h"
#include "qorvit/pattern/replacement_composer.h"
#include "qorvit/records/process_exit.h"
#include "qorvit/search/search_ahead.h"

namespace qorvit {

namespace {

constexpr int32_t kNameShownFirstFrom = 1 << 20;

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
          RunContext& run, const platform::FileState& opened)
      : fullName(fullName), name(name), directory(directory), run(run), opened(opened) {}

  const std::string& fullName;
  const std::string& name;  ///< the file's name in its directory
  platform::Directory& directory;
  RunContext& run;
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
  bool outputCreated = false;
  /// A second handle of the searched file for a search that runs ahead of the copy;
  /// nothing when the file is searched on this thread.
  std::unique_ptr<platform::InputFile> searchAheadFile;
  /// The copy is a clone of the whole file: only the hits are written into it, in place.
  std::optional<ClonedCopy> cloned;
  /// Patch mode: the names that the patched file had besides this one, which keep the old
  /// bytes (the patch is a new file under this name).
  int64_t otherNames = 0;
};

// One line of the program's own text.
void writeLine(platform::Console& console, const std::string& text) {
  console.writeText(text);
  console.endLine();
}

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
// up by its name. Writes the message and returns nothing when the file has no such section.
std::optional<SearchRange> probedSectionRange(const std::string& fullName,
                                              platform::OpenedFile file, RunContext& run) {
  if (exe::ExeProbe(run.exe, fullName, 'N', std::move(file)) != 0) {
    writeLine(run.console, " Ist wohl keine  EXE-Datei");
    return std::nullopt;
  }
  if (run.exe.kind != exe::ExeKind::PE) {
    writeLine(run.console, " /Section nur f\xFCr PE-Format");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < run.exe.sectionList.count(); ++i) {
    const exe::TPESectionHeader& header = run.exe.sectionList.at(i);
    if (namesSection(header, run)) {
      const int64_t start = header.pointerToRawData();
      return SearchRange{start, start + header.sizeOfRawData()};
    }
  }
  writeLine(run.console, " Section nicht gefunden");
  return std::nullopt;
}

std::optional<SearchRange> sectionRange(const std::string& fullName, platform::OpenedFile file,
                                        RunContext& run) {
  run.console.endLine();
  const std::optional<SearchRange> range = probedSectionRange(fullName, std::move(file), run);
  // The probe's reader goes as soon as the range is known: Windows cannot put a copy in
  // the place of a file that any reader still holds (a walk's worker that probed it, say).
  exe::ExeRelease(run.exe);
  return range;
}

void writeDumpLine(FileJob& job, int64_t hit) {
  const int64_t length = static_cast<int64_t>(job.run.patterns.oldPattern.size());
  const int64_t dumpStart = hit > 4 ? hit - 4 : hit;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length) + 16, 0);
  (void)job.run.sharedFile.readAt(dumpStart, static_cast<int64_t>(bytes.size()), bytes.data());

  std::string line;
  line.reserve(bytes.size() * 3 + 24);
  // At least 8 digits: the same text below 4 GiB, more digits beyond.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%08llX: ", static_cast<unsigned long long>(dumpStart));
  line += digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int64_t offset = dumpStart + static_cast<int64_t>(i);
    if (offset == hit || offset == hit + length) line += " - ";
    std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
    line += digits;
  }
  job.run.console.write(line);  // digits only
  job.run.console.endLine();
}

// The copy is a new file under a fresh temporary name, created at the file's first hit:
// in patch mode beside the searched file (which it replaces in the end), otherwise in the
// directory of its own name (which it takes when it is complete). Nothing that stands
// under either name is ever opened.
void createCopy(FileJob& job) {
  // The copy takes what the file was (its owner, permissions, ACLs, ...) from the open file.
  const std::unique_ptr<platform::InputFile> source = job.run.sharedFile.duplicateFile();
  if (job.run.settings.patchInPlace) {
    // Another run that rewrites this file at the same time would lose one of the two
    // patches; the warning ends this run before anything is written.
    if (job.lock && !job.lock->tryAcquire()) fatalMessage(kReplaceFailed, job.fullName, 4);
  }
  try {
    if (job.run.settings.patchInPlace) {
      job.output = job.directory.createTemporary(job.opened, source.get(),
                                                 platform::CopyPurpose::kReplacement);
    } else {
      if (job.outputPlace.directory == nullptr) {
        throw platform::IoError(job.outputPlace.openError);
      }
      job.output = job.outputPlace.directory->createTemporary(job.opened, source.get(),
                                                              platform::CopyPurpose::kCopy);
    }
  } catch (platform::RunError& error) {
    error.setSubjectOnce(platform::MixedText("Kopie nicht angelegt: ").bytes(job.outputName));
    throw;
  }
  job.outputCreated = true;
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
  const CompiledPatterns& patterns = job.run.patterns;
  tfile::Tfile& file = job.run.sharedFile;
  if (!job.outputCreated) createCopy(job);
  // The first copy starts at offset 0, also when only a section is searched.
  const int64_t copyStart = job.hitCount == 1 ? 0 : job.searchStart;
  if (!job.cloned && !file.copyRange(copyStart, hit - copyStart, *job.output)) {
    job.writeOk = false;
    return;
  }
  // The bytes found are read back only when the replacement is made of them.
  std::string composed;
  if (patterns.needsComposition) {
    std::string& hitBytes = job.run.hitBytes;
    hitBytes = patterns.oldPattern;
    (void)file.readAt(hit, static_cast<int64_t>(hitBytes.size()), hitBytes.data());
    composed = composeReplacement(patterns.newPattern, patterns.newMask, hitBytes);
  }
  const std::string& replacement = patterns.needsComposition ? composed : patterns.newPattern;
  const auto size = static_cast<int32_t>(replacement.size());
  const platform::WriteResult written = job.cloned ? job.cloned->writeHit(hit, replacement)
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

void searchAndWrite(FileJob& job) {
  const Settings& settings = job.run.settings;
  const CompiledPatterns& patterns = job.run.patterns;
  tfile::Tfile& file = job.run.sharedFile;
  const int64_t length = static_cast<int64_t>(patterns.oldPattern.size());
  job.searchStart = job.range.start;
  if (settings.verbose) job.run.console.endLine();

  const HitSearch search{patterns.oldPattern, patterns.jokerByte, settings.ignoreCase,
                         job.range.start,     job.range.end,      settings.maxHits};
  // The hits behind the first, when the search changes hands there.
  HitSearch rest = search;
  {
    // Ends before the file is closed: a search thread stops when the loop is left.
    std::unique_ptr<HitSource> hits = hitSourceFor(job, search);
    int64_t hit = 0;
    while (hits->next(hit)) {
      ++job.hitCount;
      if (settings.verbose) writeDumpLine(job, hit);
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
      }
    }
  }

  if (settings.newGiven && job.outputCreated && job.writeOk) {
    if (job.cloned) {
      // The clone holds the rest already; like the copy of the rest, it stands only for a
      // file that has not been cut short meanwhile.
      if (file.hasShrunk()) job.writeOk = false;
    } else {
      const int64_t rest = file.fileSize() - job.searchStart;
      if (!file.copyRange(job.searchStart, rest, *job.output)) {
        job.writeOk = false;
      }
    }
  }
  (void)file.close();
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
  if (job.output->moveTo(*job.outputPlace.directory, job.outputPlace.name) != 0) {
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
  switch (job.output->replace(job.name, job.opened, std::move(job.lock), errorCode)) {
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
      // The complete copy stays under its own name, as the report line says.
      if (job.outputPlace.directory != nullptr &&
          job.output->moveTo(*job.outputPlace.directory, job.outputPlace.name) == 0) {
        job.run.ownFiles.insert(job.output->identity());
      }
      fatalMessage("Fehler beim L\xF6schen", 4);
  }
}

void writeReport(FileJob& job) {
  std::string line = " " + std::to_string(job.hitCount) + " Treffer";
  if (job.hitCount == job.run.settings.maxHits) {
    line += ", max Trefferzahl bei pos " + std::to_string(job.searchStart) + " erreicht";
  }
  platform::MixedText report(line);
  if (!job.writeOk) {
    ++job.run.totals.failedWrites;
    report.text("### Fehler beim Schreiben, Suche abgebrochen ###");
  } else if (job.outputCreated) {
    report.text(" geschrieben zu ").bytes(shownOnConsole(job.outputName, job.run.console));
    // At the end of the line, where the count and the name stay where a reader looks.
    if (job.otherNames == 1) {
      report.text(" (1 weiterer Name beh\xE4lt den alten Inhalt)");
    } else if (job.otherNames > 1) {
      report.text(" (" + std::to_string(job.otherNames) +
                  " weitere Namen behalten den alten Inhalt)");
    }
  }
  job.run.console.write(report);
  job.run.console.endLine();
  job.run.lookAheadFinal = job.hitCount == 0;
}

}  // namespace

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
  run.console.write(toOemDisplay(fullName, run.console));

  FileJob job(fullName, entry.name, handle, run, opened.state);
  if (settings.sectionGiven) {
    auto section = sectionRange(
        fullName, {opened.file ? opened.file->duplicate() : nullptr, opened.state}, run);
    if (!section) return;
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
      writeLine(run.console,
                " Ausgabedatei gleich Eingabedatei, \xFC"
                "bersprungen");
      return;
    }
    if (settings.patchInPlace && opened.file && !run.lookAhead) {
      job.lock = opened.file->rewriteLock();
    }
  }

  // A copy of a big file is written while its search runs ahead on a second handle.
  if (settings.newGiven && opened.file && run.threads.searchesAhead(opened.state.size) &&
      !run.lookAhead) {
    job.searchAheadFile = opened.file->duplicate();
  }
  if (!run.sharedFile.open(fullName, std::move(opened))) {
    // Not searched, so not reported with a count of hits.
    writeLine(run.console, " Datei nicht lesbar");
    return;
  }
  if (!settings.sectionGiven) job.range = SearchRange{0, run.sharedFile.fileSize()};
  // On a terminal the name stands on the screen while a big file is searched; a small
  // one's name goes out with its report, in one write. Elsewhere nobody watches: the
  // name waits in its batch.
  if (run.sharedFile.fileSize() >= kNameShownFirstFrom && run.console.outputIsTerminal()) {
    run.console.flush();
  }

  searchAndWrite(job);
  if (job.outputCreated) {
    if (settings.patchInPlace && job.writeOk) {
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
