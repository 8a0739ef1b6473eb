/*
 * Appends section headers to the list; each call needs 40 readable bytes at header.
 */
#include "exe/pe_sections.h"

#include <algorithm>

namespace exe {

void TPESectionList::addSection(const uint8_t* header) {
  TPESectionHeader entry;
  std::copy(header, header + TPESectionHeader::kSize, entry.bytes.begin());
  entries_.push_back(entry);
}

}  // namespace exe
