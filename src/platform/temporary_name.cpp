#include "platform/temporary_name.h"

#include <cstdio>
#include <random>

#include "platform/errors.h"

namespace platform {

std::string temporaryName() {
  // The names need not be secret (the exclusive create is what makes them safe), only hard
  // to guess ahead, so that nobody can keep a run busy by planting them. The source is
  // made once: setting one up costs more than a small file's whole copy.
  static std::random_device source;
  const uint64_t random = (uint64_t{source()} << 32) | source();
  char name[32];
  std::snprintf(name, sizeof name, ".qorvit-%016llx.tmp", static_cast<unsigned long long>(random));
  return name;
}

bool isTemporaryName(const std::string& name) {
  static const std::string kPrefix = ".qorvit-";
  static const std::string kSuffix = ".tmp";
  constexpr std::size_t kDigits = 16;
  if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return false;
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  if (name.compare(kPrefix.size() + kDigits, kSuffix.size(), kSuffix) != 0) return false;
  for (std::size_t i = kPrefix.size(); i < kPrefix.size() + kDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string createUnderFreshName(const std::function<bool(const std::string&)>& tryCreate,
                                 int nameTakenCode) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string name = temporaryName();
    if (tryCreate(name)) return name;
  }
  throw IoError(nameTakenCode);
}

}  // namespace platform
