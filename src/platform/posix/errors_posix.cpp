// The system's error texts on POSIX.
#include <cstring>

#include "platform/errors.h"

namespace platform {

std::string systemErrorText(int code) { return std::strerror(code); }

}  // namespace platform
