// The benchmarks' input: 1 GiB of real executable code from /usr/lib with planted
// patterns, made under /tmp on first use and kept there for later runs.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

constexpr int64_t kDataSize = int64_t{1} << 30;
constexpr int kPlanted = 100;
/// A pattern that occurs in no binary, and one that starts with the commonest byte.
extern const std::string kRarePattern;
extern const std::string kZeroFirstPattern;

/// The path of the data file, made (with the planted patterns) when it is missing.
std::string binaryData();

}  // namespace bench
