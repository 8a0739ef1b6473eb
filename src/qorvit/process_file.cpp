#include "qorvit/process_file.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "qorvit/output_name.h"
#include "qorvit/pattern_compiler.h"
#include "qorvit/process_exit.h"
#include "qorvit/replacement_composer.h"
#include "utility/ascii_case.h"

namespace qorvit {

namespace {

constexpr int32_t kNameShownFirstFrom = 1 << 20;

// The stretch of the file in which a hit may begin. Kept in 64 bits: a section's
// PointerToRawData and SizeOfRawData are unsigned 32-bit values that anyone can craft.
struct SearchRange {
  int64_t start = 0;
  int64_t end = 0;
};

// The state of one file's search and copy.
struct FileJob {
  const std::string& fullName;
  RunContext& run;
  SearchRange range;
  int64_t searchStart = 0;
  int32_t hitCount = 0;
  bool writeOk = true;
  std::string outputName;
  std::unique_ptr<platform::OutputFile> output;
  bool outputCreated = false;
};

// One line of the program's own text.
void writeLine(platform::Console& console, const std::string& text) {
  console.writeText(text);
  console.endLine();
}

// True when a section header names the section typed in -Section: by its 8 name bytes,
// or by the long name in the string table that a name "/<offset>" stands for (compared
// with the same zero padding as the typed name).
bool namesSection(const TPESectionHeader& header, RunContext& run) {
  const std::string& wanted = run.settings.sectionName;
  if (header.name() == wanted) return true;
  std::optional<std::string> longName = ExeLongSectionName(run.exe, header);
  if (!longName) return false;
  if (longName->size() < 8) longName->resize(8, '\0');
  return *longName == wanted;
}

// Probes the file and looks the section up by its name. Writes the message and returns
// nothing when the file has no such section.
std::optional<SearchRange> sectionRange(const std::string& fullName, RunContext& run) {
  run.console.endLine();
  if (ExeProbe(run.exe, fullName, 'N') != 0) {
    writeLine(run.console, " Ist wohl keine  EXE-Datei");
    return std::nullopt;
  }
  if (run.exe.kind != ExeKind::PE) {
    writeLine(run.console, " /Section nur f\xFCr PE-Format");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < run.exe.sectionList.count(); ++i) {
    const TPESectionHeader& header = run.exe.sectionList.at(i);
    if (namesSection(header, run)) {
      const int64_t start = header.pointerToRawData();
      return SearchRange{start, start + header.sizeOfRawData()};
    }
  }
  writeLine(run.console, " Section nicht gefunden");
  return std::nullopt;
}

void writeDumpLine(FileJob& job, int32_t hit) {
  const int32_t length = static_cast<int32_t>(job.run.settings.oldString.size());
  const int32_t dumpStart = hit > 4 ? hit - 4 : hit;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length) + 16, 0);
  (void)job.run.sharedFile.readAt(dumpStart, static_cast<int32_t>(bytes.size()), bytes.data());

  std::string line;
  line.reserve(bytes.size() * 3 + 20);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X: ", static_cast<unsigned>(dumpStart));
  line += digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int64_t offset = int64_t{dumpStart} + static_cast<int64_t>(i);
    if (offset == hit || offset == int64_t{hit} + length) line += " - ";
    std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
    line += digits;
  }
  job.run.console.write(line);  // digits only
  job.run.console.endLine();
}

// Appends the unchanged bytes before the hit and the replacement to the output, which is
// created at the file's first hit.
void writeHit(FileJob& job, int32_t hit) {
  const Settings& settings = job.run.settings;
  Tfile& file = job.run.sharedFile;
  if (!job.outputCreated) {
    job.output = job.run.fileSystem.createOutput(job.outputName, job.fullName);
    job.outputCreated = true;
  }
  // The first copy starts at offset 0, also when only a section is searched.
  const int64_t copyStart = job.hitCount == 1 ? 0 : job.searchStart;
  if (!file.copyRange(static_cast<int32_t>(copyStart), static_cast<int32_t>(hit - copyStart),
                      *job.output)) {
    job.writeOk = false;
    return;
  }
  std::string& hitBytes = job.run.hitBytes;
  hitBytes = settings.oldString;
  (void)file.readAt(hit, static_cast<int32_t>(hitBytes.size()), hitBytes.data());

  const std::string composed =
      settings.needsComposition
          ? composeReplacement(settings.newString, job.run.patterns.newMask, hitBytes)
          : std::string();
  const std::string& replacement = settings.needsComposition ? composed : settings.newString;
  const platform::WriteResult written =
      job.output->write(replacement.data(), static_cast<int32_t>(replacement.size()));
  if (written.errorCode != 0 || written.written < static_cast<int32_t>(replacement.size())) {
    job.writeOk = false;
  }
}

void searchAndWrite(FileJob& job) {
  const Settings& settings = job.run.settings;
  Tfile& file = job.run.sharedFile;
  const int32_t length = static_cast<int32_t>(settings.oldString.size());
  job.searchStart = job.range.start;
  if (settings.verbose) job.run.console.endLine();

  for (;;) {
    // A range that begins beyond what 32-bit offsets reach holds no hit.
    if (job.searchStart > INT32_MAX) break;
    const int64_t count = job.range.end - job.searchStart;
    int32_t hit = -1;
    if (!file.search(static_cast<int32_t>(job.searchStart),
                     static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), settings.oldString,
                     hit, job.run.patterns.jokerByte, settings.ignoreCase)) {
      break;
    }
    ++job.hitCount;
    if (settings.verbose) writeDumpLine(job, hit);
    if (settings.newGiven) {
      writeHit(job, hit);
      if (!job.writeOk) break;
    }
    job.searchStart = int64_t{hit} + length;
    if (job.hitCount >= settings.maxHits) break;
  }

  if (settings.newGiven && job.outputCreated && job.writeOk) {
    const int64_t rest = file.fileSize() - job.searchStart;
    if (!file.copyRange(static_cast<int32_t>(job.searchStart), static_cast<int32_t>(rest),
                        *job.output)) {
      job.writeOk = false;
    }
  }
  (void)file.close();
}

// Puts the complete, durable copy in the searched file's place in one step.
void replaceSearchedFile(FileJob& job) {
  ExeRelease(job.run.exe);
  if (job.output->flushToStableStorage() != 0) {
    job.writeOk = false;  // the searched file stays as it was
    return;
  }
  job.output->close();
  job.output.reset();
  if (job.run.fileSystem.replaceFile(job.outputName, job.fullName) != 0) {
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
    report.text("### Fehler beim Schreiben, Suche abgebrochen ###");
  } else if (job.outputCreated) {
    report.text(" geschrieben zu ").bytes(job.outputName);
  }
  job.run.console.write(report);
  job.run.console.endLine();
}

}  // namespace

bool passesPathFilters(const std::string& directory, const Settings& settings) {
  // Only the directory path is looked at, never the file's name; exclusion comes first.
  if (settings.pathMustNotContain.empty() && settings.pathMustContain.empty()) return true;
  const std::string upper = utility::upperAscii(directory);
  if (!settings.pathMustNotContain.empty() &&
      upper.find(settings.pathMustNotContain) != std::string::npos) {
    return false;
  }
  if (!settings.pathMustContain.empty() &&
      upper.find(settings.pathMustContain) == std::string::npos) {
    return false;
  }
  return true;
}

void processFile(const std::string& directory, const platform::DirEntry& entry, RunContext& run) {
  const Settings& settings = run.settings;
  if (!passesPathFilters(directory, settings)) return;
  ++run.totals.filesAccepted;

  const std::string fullName = directory + entry.name;
  run.console.write(toOemDisplay(fullName));

  FileJob job{fullName, run, {}, 0, 0, true, {}, nullptr, false};
  if (settings.sectionGiven) {
    auto section = sectionRange(fullName, run);
    if (!section) return;
    job.range = *section;
  }

  if (settings.newGiven) {
    job.outputName = outputNameFor(fullName, settings.extensionRule);
    // Writing the copy over the file being read would destroy it.
    if (sameFileName(job.outputName, fullName)) {
      writeLine(run.console,
                " Ausgabedatei gleich Eingabedatei, \xFC"
                "bersprungen");
      return;
    }
  }

  if (!run.sharedFile.open(fullName)) {
    // Not searched, so not reported with a count of hits.
    writeLine(run.console, run.sharedFile.tooLarge() ? " Datei zu gro\xDF (2 GiB oder mehr)"
                                                     : " Datei nicht lesbar");
    return;
  }
  if (!settings.sectionGiven) job.range = SearchRange{0, run.sharedFile.fileSize()};
  // The name stands on the screen while a big file is searched; a small one's name goes
  // out with its report, in one write.
  if (run.sharedFile.fileSize() >= kNameShownFirstFrom) run.console.flush();

  searchAndWrite(job);
  if (job.writeOk && job.hitCount > 0 && settings.newGiven && settings.patchInPlace) {
    replaceSearchedFile(job);
  }
  writeReport(job);
  if (job.output) job.output->close();
  run.totals.totalHits += job.hitCount;
}

}  // namespace qorvit
