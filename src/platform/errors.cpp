// The errors that end a run through the unhandled-error report; shared by both platforms.
#include "platform/errors.h"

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
      message_(message),
      place_(placeOfCaller(__builtin_return_address(0))) {}

RunError::RunError(std::string kind, MixedText message)
    : std::runtime_error(message.flat()),
      kind_(std::move(kind)),
      message_(std::move(message)),
      place_(placeOfCaller(__builtin_return_address(0))) {}

// The system's text is already in the terminal's encoding (Windows: the ANSI code page;
// POSIX: the locale's), so it is shown as it comes.
IoError::IoError(int code)
    : RunError("EInOutError", MixedText("E/A-Fehler " + std::to_string(code) + " (")
                                  .bytes(systemErrorText(code))
                                  .text(")")),
      code_(code) {}

}  // namespace platform
