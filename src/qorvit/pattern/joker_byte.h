// The byte value that marks joker positions in the compiled old pattern.
#pragma once

#include <cstdint>
#include <string>

namespace qorvit {

/// The smallest value from 1 to 254 that occurs nowhere in bytes. When every one of them
/// occurs, ends the run through fatalMessage ("oops, can't set wild card", exit code 4).
/// 0 and 255 are never chosen.
uint8_t chooseJokerByte(const std::string& bytes);

}  // namespace qorvit
