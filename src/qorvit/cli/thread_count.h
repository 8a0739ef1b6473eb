// How many threads the run has: --threads=N, else the environment variable QORVIT_THREADS,
// else every processor the process may run on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qorvit {

/// The most threads a run uses, however many it is asked for: beyond this the page cache
/// gives no more, and each thread holds its block's memory.
constexpr int32_t kMostThreads = 64;
/// The count that a text says: a decimal number from 1 to kMostThreads and nothing else;
/// nothing when the text is no such number.
std::optional<int32_t> parseThreadCount(const std::string& text);

/// The count of a run that did not name one on its command line: the environment's when
/// it says one, else every processor available, up to kMostThreads (one processor: 1, the
/// one-thread path). The walk's workers never wait for each other's output, so threads
/// beyond the processors cost next to nothing.
int32_t defaultThreadCount(const std::optional<std::string>& environment, int processors);

}  // namespace qorvit
