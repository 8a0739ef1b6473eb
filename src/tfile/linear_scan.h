// The scan of a capped plan past a candidate whose first bytes matched: every file byte is
// read a bounded number of times however self-similar the data, where comparing each
// candidate in full would read it up to pattern-length times. The first piece (the
// pattern's bytes before its first joker position) is searched with its prefix table, so
// no byte is read twice for it; each start where it occurs asks the other pieces, each of
// which reads the file with a prefix table of its own, forward only. The scan hands back
// to the window scan once it has gone far enough to have paid for its start, so that data
// that the window scan's filter passes over quickly is not read byte by byte for long.
#pragma once

#include <cstdint>

#include "tfile/search_plan.h"

namespace tfile {

/// The first whole match in [candidate, to), or -1 when the scan stops before finding one:
/// it stops once it has read run bytes from candidate. resume is then the first start not
/// yet decided (no start before it matches), at most to. plan is capped; data holds
/// to - 1 + length valid bytes.
int64_t scanLinear(const uint8_t* data, int64_t candidate, int64_t to, int64_t run,
                   const SearchPlan& plan, ScanGuard& guard, int64_t& resume);

}  // namespace tfile
