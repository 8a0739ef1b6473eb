// The executable probe: checks a file's MS-DOS MZ header, recognises the kind of extended
// header that follows it, and for a PE file reads the section table. Reads only; the probed
// file is never written and nothing goes to the console.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "exe/pe_sections.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "tfile/tfile.h"

namespace exe {

enum class ExeKind : uint8_t { None = 0, Dos = 1, NE = 2, PE = 3, LE = 4, LX = 5, W3 = 6, MP = 7 };

/// Result codes of ExeProbe.
constexpr int32_t kExeProbeOk = 0;
constexpr int32_t kExeCannotOpen = 10;
constexpr int32_t kExeNotExecutable = 20;
constexpr int32_t kExeBadNeCodeSegment = 24;
constexpr int32_t kExeBadNeEntryTable = 26;
constexpr int32_t kExeHeaderUnreadable = 30;

/// The probe's state, kept from one probe to the next.
struct ExeAnalysis {
  explicit ExeAnalysis(platform::FileSystem& fs = platform::realFileSystem()) : fileSystem(fs) {}
  platform::FileSystem& fileSystem;
  std::unique_ptr<tfile::Tfile> probeFile;  ///< the reader of the last probed file, or none
  uint8_t dosHeader[64] = {};
  ExeKind kind = ExeKind::None;
  uint32_t extendedHeaderOffset = 0;
  /// The PE signature and COFF file header; valid after a probe that gave 0 and PE.
  uint8_t peHeader[24] = {};
  /// The section headers; valid after a probe that gave 0 and PE, otherwise they may
  /// still be those of an earlier file.
  TPESectionList sectionList;
};

/// Probes a file. Returns 0 (kind tells what it is), 10 (cannot be opened), 20 (not an MZ
/// executable or inconsistent header), 30 (first 64 bytes unreadable), 24 or 26 (NE header
/// checks). The reader of the previous probe is released first and the new one stays open
/// on the file until the next probe or ExeRelease. reportMode "N" asks for no report;
/// nothing is ever written. An I/O error raised by a read or by releasing the previous
/// reader passes to the caller.
[[nodiscard]] int32_t ExeProbe(ExeAnalysis& analysis, const std::string& fileName, char reportMode);

/// The same probe of a file that the caller has opened (fileName names it), with its state
/// at that open; the probe's reader then reads that very file and never opens it by name.
/// A missing file gives 10.
[[nodiscard]] int32_t ExeProbe(ExeAnalysis& analysis, const std::string& fileName, char reportMode,
                               platform::OpenedFile file);

/// Closes and releases the probe's reader; harmless when there is none. Raises IoError when
/// the platform cannot close the file; the reader is released all the same.
void ExeRelease(ExeAnalysis& analysis);

}  // namespace exe
