/*
 * Keeps a set of pairs, directory identity and name, in a hash table with linear probing. insert
 * and contains hash the pair and let slotOf walk to its slot; only insert grows the table. A slot
 * points to an entry by index and an entry to its name by offset, so both stay good when the
 * vectors or the string reallocate. Single names are never removed, which is why a probe may stop
 * at the first empty slot.
 */
#include "qorvit/records/handled_names.h"

#include <functional>
#include <utility>

namespace qorvit {

namespace {

// splitmix64's finalizer: every bit of the input reaches every bit of the result.
uint64_t mixed(uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Names repeat from one directory to the next: the directory's numbers are mixed in.
uint64_t hashOf(const platform::FileIdentity& directory, std::string_view name) {
  const uint64_t hash = std::hash<std::string_view>{}(name);
  // The volume is mixed before the index goes in: in a plain xor of both, equal numbers would
  // cancel out.
  return mixed(mixed(hash ^ directory.volume) ^ directory.index);
}

}  // namespace

// Needs at least one empty slot, since only that or a match ends the loop. With no slots at all
// the mask would wrap to SIZE_MAX.
std::size_t HandledNames::slotOf(uint64_t hash, const platform::FileIdentity& directory,
                                 std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const Slot& taken = slots_[slot];
    if (taken.index == kEmpty) return slot;
    if (taken.hash != hash) continue;
    const Entry& entry = entries_[taken.index];
    if (entry.directory == directory &&
        std::string_view(names_).substr(entry.nameStart, entry.nameLength) == name) {
      return slot;
    }
  }
}

bool HandledNames::insert(const platform::FileIdentity& directory, std::string_view name) {
  // At most half the slots taken: a probe ends soon.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = hashOf(directory, name);
  const std::size_t slot = slotOf(hash, directory, name);
  if (slots_[slot].index != kEmpty) return false;
  // Both sizes are read before their containers grow, so they are the new entry's index and its
  // name's start.
  slots_[slot] = {hash, entries_.size()};
  entries_.push_back({directory, names_.size(), name.size()});
  names_.append(name);
  return true;
}

bool HandledNames::contains(const platform::FileIdentity& directory, std::string_view name) const {
  if (entries_.empty()) return false;
  return slots_[slotOf(hashOf(directory, name), directory, name)].index != kEmpty;
}

void HandledNames::clear() {
  slots_.clear();
  entries_.clear();
  names_.clear();
}

void HandledNames::grow() {
  const std::vector<Slot> old = std::move(slots_);
  // The length stays a power of two, as the mask requires. With 1024 slots, the 513th name (1026 >
  // 1024) doubles them to 2048.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, kEmpty});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& taken : old) {
    if (taken.index == kEmpty) continue;
    std::size_t slot = static_cast<std::size_t>(taken.hash) & mask;
    while (slots_[slot].index != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = taken;
  }
}

}  // namespace qorvit
