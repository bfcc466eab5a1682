// Dynamic loading of module files.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

/// Loads a module file. `fileName` is a Windows path: an absolute one
/// ("C:\...") is taken inside the machine prefix; one with a folder part is
/// relative to the current directory; a host path ("/opt/x/A.dll") is taken
/// as it is when the prefix holds nothing under that name; a bare name
/// (".dll" is added when it has no extension, none after a trailing dot) is
/// first matched against the modules already loaded, then searched in the
/// program's own folder (the host folder of the executable), then
/// C:\WINDOWS\system32, C:\WINDOWS, the current directory and the folders of
/// the machine's PATH (the Path value of the machine's environment key,
/// HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"),
/// as Windows does. The bare name "KERNEL32.DLL" (any case) is, before any
/// search, the layer's built-in stand-in for the system's core library: it
/// exports the layer's volume calls (GetDiskFreeSpaceA, GetDiskFreeSpaceExA,
/// GetVolumeInformationA, GetDriveTypeA) in the system's calling convention,
/// is named C:\WINDOWS\system32\KERNEL32.DLL and is never unloaded.
/// On Windows this is the system's loader itself: paths are
/// the machine's own, and the last place searched is the process's PATH.
/// Loading an already loaded file adds a reference and gives the same handle.
/// On failure returns null and sets ERROR_MOD_NOT_FOUND (126: no such file, or
/// a module it needs is missing), ERROR_BAD_EXE_FORMAT (193: not a module of
/// this machine's kind), ERROR_PROC_NOT_FOUND (127: a function it imports is
/// nowhere defined; Wine's loader instead puts a stub in its place and loads
/// the module), ERROR_ACCESS_DENIED (a folder, or a file that cannot be read)
/// or ERROR_DLL_INIT_FAILED (1114, any other refusal of the loader).
HMODULE LoadLibraryA(const char* fileName);

/// The address of the export `procName` (or of an ordinal below 0x10000,
/// which modules of the Linux backend never export), or null with
/// ERROR_PROC_NOT_FOUND (127); ERROR_MOD_NOT_FOUND (126) for a handle that
/// is not a loaded module, as the system answers.
FARPROC GetProcAddress(HMODULE module, const char* procName);

/// Drops one reference; the file is unmapped with the last one. Returns FALSE
/// with ERROR_MOD_NOT_FOUND for a handle that is not a loaded module.
BOOL FreeLibrary(HMODULE module);

/// The Windows path of a loaded module (for a file outside the prefix, its
/// host path), cut to `size` - 1 characters and a NUL; returns the length
/// stored (ERROR_INSUFFICIENT_BUFFER set when cut; on Windows too, where the
/// system itself would give `size` back), 0 with ERROR_MOD_NOT_FOUND for a
/// handle that is not a loaded module. A null module names the program
/// itself.
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);

/// GetModuleHandleExA's flag: `moduleName` is an address inside the module.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

/// The loaded module that holds the address `moduleName` (code or data of
/// it), with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, the only form the layer
/// offers: `*module` gets its handle with one more reference on the file, as
/// LoadLibraryA would give, which FreeLibrary gives back. So a module can keep
/// its own file loaded while others hold addresses in it. FALSE with
/// `*module` null: ERROR_INVALID_PARAMETER for other flags or a null
/// `module`, ERROR_MOD_NOT_FOUND when the address lies in no loaded module
/// (on Linux: in none that LoadLibraryA loaded, the program itself being
/// none).
BOOL GetModuleHandleExA(DWORD flags, const char* moduleName, HMODULE* module);

/// Casts an export to the function shape the caller knows it has.
template <typename Fn>
Fn ProcAs(FARPROC proc) {
  return reinterpret_cast<Fn>(proc);
}

/// A loaded module released when the object goes.
class ScopedLibrary {
 public:
  explicit ScopedLibrary(const char* fileName) : module_(LoadLibraryA(fileName)) {}
  ~ScopedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ScopedLibrary(const ScopedLibrary&) = delete;
  ScopedLibrary& operator=(const ScopedLibrary&) = delete;
  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  FARPROC Proc(const char* name) const { return GetProcAddress(module_, name); }

 private:
  HMODULE module_;
};

}  // namespace platform
