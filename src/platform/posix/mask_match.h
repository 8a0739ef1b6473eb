// The file-name mask of a directory search on POSIX.
#pragma once

#include <string_view>

namespace platform {

/// "*" matches any run of bytes (also none), "?" exactly one byte, everything else itself,
/// case-sensitively. A mask that ends in ".*" also matches the names that it matches
/// without the ".*", as on Windows: "*.*" matches every name, "prog.*" matches "prog".
/// An empty mask matches nothing.
bool maskMatches(std::string_view mask, std::string_view name);

}  // namespace platform
