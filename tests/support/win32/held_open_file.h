// A file held open by the test the way another program would hold it: reading and writing
// shared, deleting and renaming over it not.
#pragma once

#include <string>

namespace testing_support {

class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::string& path);
  ~HeldOpenFile();
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;

 private:
  void* handle_;
};

}  // namespace testing_support
