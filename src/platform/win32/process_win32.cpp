// The process on Windows: a console control event removes the temporary copy being written
// before the process ends as the event says.
#include <windows.h>

#include <cstdlib>

#include "platform/process.h"
#include "platform/threads.h"
#include "platform/win32/interrupt_cleanup_win32.h"
#include "platform/win32/wide_paths_win32.h"

namespace platform {

namespace {

// Room for the longest name the system takes: a copy deep in a tree is removed too,
// never a name cut short.
wchar_t temporaryPath[kLongPathLimit + 1];
volatile LONG temporaryNoted = 0;

BOOL WINAPI removeTemporary(DWORD /*event*/) {
  // The copy was created with delete sharing: it goes even while it is open, at the latest
  // when the process ends.
  if (InterlockedCompareExchange(&temporaryNoted, 0, 0) != 0) (void)DeleteFileW(temporaryPath);
  return FALSE;  // the next handler, in the end the system's, ends the process
}

}  // namespace

void noteTemporaryFile(const std::wstring& path) {
  InterlockedExchange(&temporaryNoted, 0);
  if (path.size() > kLongPathLimit) return;  // no such name exists to remove
  path.copy(temporaryPath, path.size());
  temporaryPath[path.size()] = L'\0';
  InterlockedExchange(&temporaryNoted, 1);
}

void forgetTemporaryFile() { InterlockedExchange(&temporaryNoted, 0); }

// A console control event comes on a thread of its own: there is nothing to hold back.
InterruptsHeld::InterruptsHeld() = default;
InterruptsHeld::~InterruptsHeld() = default;

void prepareProcess() { (void)SetConsoleCtrlHandler(removeTemporary, TRUE); }

void reserveDescriptors(std::size_t) {}

void reserveThreadHeap(std::size_t) {}

std::size_t openFilesAllowed() { return static_cast<std::size_t>(1) << 20; }

int processorsAvailable() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace platform
