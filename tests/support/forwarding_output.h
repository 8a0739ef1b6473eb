// An output that the file layer does not know, so that a range copy takes its portable path
// (read and write in pieces) instead of the kernel's copy.
#pragma once

#include "platform/file_system.h"

namespace testing_support {

class ForwardingOutput : public platform::OutputFile {
 public:
  explicit ForwardingOutput(platform::OutputFile& target) : target_(target) {}
  platform::WriteResult write(const void* data, int32_t count) override {
    return target_.write(data, count);
  }
  int flushToStableStorage() override { return target_.flushToStableStorage(); }
  void close() override { target_.close(); }

 private:
  platform::OutputFile& target_;
};

}  // namespace testing_support
