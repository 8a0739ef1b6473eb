// The errors that end a run through the unhandled-error report; shared by both platforms.
#include "platform/platform.h"

namespace platform {

namespace {

// The report names a place as eight hexadecimal digits. The return address of the
// constructor's caller tells a developer where the error was raised.
uint32_t placeOfCaller(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

}  // namespace

RunError::RunError(std::string kind, const std::string& message)
    : std::runtime_error(message),
      kind_(std::move(kind)),
      place_(placeOfCaller(__builtin_return_address(0))) {}

IoError::IoError(int code)
    : RunError("EInOutError",
               "E/A-Fehler " + std::to_string(code) + " (" + systemErrorText(code) + ")"),
      code_(code) {}

}  // namespace platform
