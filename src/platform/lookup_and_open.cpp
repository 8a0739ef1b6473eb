// The portable form of the look-up and open that every searched file begins with.
#include "platform/platform.h"

namespace platform {

FileSystem::EntryAndFile FileSystem::lookupAndOpen(const std::string& name) {
  EntryAndFile result;
  result.entry = lookupEntry(name);
  if (!result.entry) return result;
  try {
    result.file = openForReading(name);
  } catch (const IoError&) {
    result.file.reset();
  }
  return result;
}

}  // namespace platform
