// The two checks made on the header of an NE (16-bit Windows, OS/2) executable.
#pragma once

#include <cstdint>

#include "tfile/tfile.h"

namespace exe {

/// The probe's result for an NE header at offset x: 0, 24 (initial code segment beyond the
/// segment count) or 26 (entry table too long; wins over 24). 0 when the header cannot be read.
[[nodiscard]] int32_t neCheckResult(tfile::Tfile& file, uint32_t x);

}  // namespace exe
