// How many threads search one big file: --threads=N, else the environment variable
// QORVIT_THREADS, else the processors the process may run on, up to a cap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qorvit {

/// The most threads a run uses, however many it is asked for: beyond this the page cache
/// gives no more, and each thread holds its block's memory.
constexpr int32_t kMostThreads = 64;
/// The most threads a run uses when nobody says how many: past this the search of one big
/// file gains next to nothing on the machines measured.
constexpr int32_t kDefaultThreadCap = 8;

/// The count that a text says: a decimal number from 1 to kMostThreads and nothing else;
/// nothing when the text is no such number.
std::optional<int32_t> parseThreadCount(const std::string& text);

/// The count of a run that did not name one on its command line: the environment's when
/// it says one, else the processors available up to kDefaultThreadCap (one processor: 1,
/// the one-thread path).
int32_t defaultThreadCount(const std::optional<std::string>& environment, int processors);

}  // namespace qorvit
