// Dynamic loading: the system's own loader.
#include "platform/library.h"
#include "platform/win32/system.h"

namespace platform {

using win32::SystemModule;

HMODULE LoadLibraryA(const char* fileName) {
  return reinterpret_cast<HMODULE>(::LoadLibraryA(fileName));
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  return reinterpret_cast<FARPROC>(::GetProcAddress(SystemModule(module), procName));
}

BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(SystemModule(module)); }

DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) {
  return ::GetModuleFileNameA(SystemModule(module), fileName, size);
}

}  // namespace platform
