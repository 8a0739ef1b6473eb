// The executable probe: checks a file's MS-DOS MZ header, recognises the kind of extended
// header that follows it, and for a PE file reads the section table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TfileUnit2/tfile.h"
#include "exehead3/pe_sections.h"
#include "platform/platform.h"

enum class ExeKind : uint8_t { None = 0, Dos = 1, NE = 2, PE = 3, LE = 4, LX = 5, W3 = 6, MP = 7 };

/// The probe's state, kept from one probe to the next.
struct ExeAnalysis {
  explicit ExeAnalysis(platform::FileSystem& fs = platform::realFileSystem()) : fileSystem(fs) {}
  platform::FileSystem& fileSystem;
  std::unique_ptr<Tfile> probeFile;  ///< the reader of the last probed file, or none
  uint8_t dosHeader[64] = {};
  ExeKind kind = ExeKind::None;
  uint32_t extendedHeaderOffset = 0;
  uint8_t peHeader[24] = {};
  TPESectionList sectionList;
};

/// Probes a file. Returns 0 (kind tells what it is), 10 (cannot be opened), 20 (not an MZ
/// executable or inconsistent header), 30 (first 64 bytes unreadable), 24 or 26 (NE header
/// checks). reportMode "N" asks for no report; nothing is ever written.
int32_t ExeProbe(ExeAnalysis& analysis, const std::string& fileName, char reportMode);

/// Closes and releases the probe's reader; harmless when there is none.
void ExeRelease(ExeAnalysis& analysis);

/// Reads the COFF file header and the section table of a PE file at offset x.
void ExeAnalysePE(ExeAnalysis& analysis, uint32_t x);
