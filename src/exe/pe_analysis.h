// The PE part of the probe: the COFF file header and the section table of a PE file.
#pragma once

#include <cstdint>

#include "exe/exe_probe.h"

namespace exe {

/// Reads the COFF file header into peHeader and the section table into sectionList, from
/// the extended-header offset x of the file open in probeFile. Empties both first; keeps
/// the headers read before the file ended.
void ExeAnalysePE(ExeAnalysis& analysis, uint32_t x);

}  // namespace exe
