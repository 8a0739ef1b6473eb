// The names a run has handled, each as its directory's identity and its name, so that a
// later search path that reaches one again passes it over. The thread that writes the
// output asks it for every file of such a run: a table of open addressing over one block
// of names, with nothing allocated per name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace qorvit {

class HandledNames {
 public:
  /// True when the name was not there before; it is there from now on.
  bool insert(const platform::FileIdentity& directory, std::string_view name);
  /// True when the name is there.
  bool contains(const platform::FileIdentity& directory, std::string_view name) const;
  void clear();

 private:
  struct Entry {
    platform::FileIdentity directory;
    std::size_t nameStart;
    std::size_t nameLength;
  };
  /// The hash beside the index: a probe passes other names without reading their entries.
  struct Slot {
    uint64_t hash;
    std::size_t index;  ///< into entries_, or kEmpty
  };
  static constexpr std::size_t kEmpty = SIZE_MAX;

  /// The slot that holds the name, or the empty slot where it would go.
  std::size_t slotOf(uint64_t hash, const platform::FileIdentity& directory,
                     std::string_view name) const;
  void grow();

  std::vector<Slot> slots_;  ///< a power of two long
  std::vector<Entry> entries_;
  std::string names_;  ///< every name, one after the other
};

}  // namespace qorvit
