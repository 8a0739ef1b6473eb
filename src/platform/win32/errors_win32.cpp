// The system's error texts on Windows.
#include <windows.h>

#include <string>

#include "platform/errors.h"

namespace platform {

std::string systemErrorText(int code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Fehler " + std::to_string(code);
  std::string message(text, length);
  LocalFree(text);
  // The system's text ends in ".\r\n"; it is shown inside parentheses.
  while (!message.empty() &&
         (static_cast<unsigned char>(message.back()) <= ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace platform
