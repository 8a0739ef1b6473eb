/*
 * Splits the copy's name into the directory that holds it and its last component. A name without a
 * further separator stays in the searched file's directory; otherwise the directories between are
 * opened one from the other, and a refused open is returned as a code.
 */
#include "qorvit/output/output_place.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <algorithm>

namespace qorvit {

OutputPlace outputPlaceFor(const std::string& outputName, const std::string& directoryPath,
                           platform::Directory& directory) {
  OutputPlace place;
  // The extension rule only ever adds to the file's own name, so the copy's name begins
  // with the directory's path.
  const std::string relative = outputName.substr(std::min(directoryPath.size(), outputName.size()));
  const char separator = platform::directorySeparator();
  const std::size_t last = relative.rfind(separator);
  place.name = last == std::string::npos ? relative : relative.substr(last + 1);
  if (last == std::string::npos) {
    place.directory = &directory;
    return place;
  }
  try {
    std::unique_ptr<platform::Directory> current;
    for (std::size_t begin = 0; begin < last;) {
      std::size_t end = relative.find(separator, begin);
      if (end == std::string::npos || end > last) end = last;
      const std::string component = relative.substr(begin, end - begin);
      if (!component.empty() && component != ".") {
        platform::Directory& from = current ? *current : directory;
        // The new directory is opened before the assignment closes the one it was opened from. For
        // "a/b/x.txt" this opens a, then b from a.
        current = from.openSubdirectory(component);
      }
      begin = end + 1;
    }
    if (current) {
      place.otherDirectory = std::move(current);
      place.directory = place.otherDirectory.get();
    } else {
      place.directory = &directory;
    }
  } catch (const platform::IoError& error) {
    // The directory pointer is still null here, even when earlier components were opened.
    place.openError = error.code();
  }
  return place;
}

}  // namespace qorvit
