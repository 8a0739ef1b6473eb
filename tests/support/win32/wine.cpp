/*
 * Detects Wine by looking in the loaded ntdll.dll for wine_get_version, which Windows does not
 * export.
 */
#include "support/win32/wine.h"

#include <windows.h>

namespace testing_support {

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testing_support
