// The built-in system modules: "KERNEL32.DLL", exporting the layer's volume
// calls as the system's library exports them, for code that looks them up by
// name (as code written for systems that may lack a call does).
#include "platform/posix/builtin_modules.h"

#include <cstring>

#include "platform/directory.h"
#include "platform/export.h"
#include "platform/posix/internal.h"
#include "platform/volume.h"

namespace platform::posix {

namespace {

// The system's calling convention: the callee removes the arguments.
BOOL VELNARO_STDCALL ExportGetDiskFreeSpaceA(const char* root, DWORD* sectors, DWORD* bytes,
                                             DWORD* free, DWORD* total) {
  return GetDiskFreeSpaceA(root, sectors, bytes, free, total);
}

BOOL VELNARO_STDCALL ExportGetDiskFreeSpaceExA(const char* path, ULONGLONG* caller,
                                               ULONGLONG* total, ULONGLONG* free) {
  return GetDiskFreeSpaceExA(path, caller, total, free);
}

BOOL VELNARO_STDCALL ExportGetVolumeInformationA(const char* root, char* name, DWORD nameSize,
                                                 DWORD* serial, DWORD* longest, DWORD* flags,
                                                 char* fileSystem, DWORD fileSystemSize) {
  return GetVolumeInformationA(root, name, nameSize, serial, longest, flags, fileSystem,
                               fileSystemSize);
}

UINT VELNARO_STDCALL ExportGetDriveTypeA(const char* root) {
  return GetDriveTypeA(root);
}

struct Export {
  const char* name;
  FARPROC address;
};

const Export kKernel32Exports[] = {
    {"GetDiskFreeSpaceA", reinterpret_cast<FARPROC>(&ExportGetDiskFreeSpaceA)},
    {"GetDiskFreeSpaceExA", reinterpret_cast<FARPROC>(&ExportGetDiskFreeSpaceExA)},
    {"GetDriveTypeA", reinterpret_cast<FARPROC>(&ExportGetDriveTypeA)},
    {"GetVolumeInformationA", reinterpret_cast<FARPROC>(&ExportGetVolumeInformationA)},
};

struct Builtin {
  const char* name;
  const Export* exports;
  std::size_t exportCount;
};

const Builtin kBuiltins[] = {
    {"KERNEL32.DLL", kKernel32Exports, sizeof kKernel32Exports / sizeof kKernel32Exports[0]},
};

// A handle is the address of the module's entry: never a dlopen handle,
// never null.
const Builtin* Find(HMODULE module) {
  for (const Builtin& b : kBuiltins) {
    if (reinterpret_cast<HMODULE>(const_cast<Builtin*>(&b)) == module) return &b;
  }
  return nullptr;
}

}  // namespace

HMODULE BuiltinModule(std::string_view bareName) {
  for (const Builtin& b : kBuiltins) {
    if (EqualsNoCase(bareName, b.name)) return reinterpret_cast<HMODULE>(const_cast<Builtin*>(&b));
  }
  return nullptr;
}

bool IsBuiltinModule(HMODULE module) {
  return Find(module) != nullptr;
}

FARPROC BuiltinExport(HMODULE module, const char* procName) {
  const Builtin* b = Find(module);
  if (b == nullptr) return nullptr;
  for (std::size_t i = 0; i < b->exportCount; ++i) {
    if (std::strcmp(b->exports[i].name, procName) == 0) return b->exports[i].address;
  }
  return nullptr;
}

std::string BuiltinModulePath(HMODULE module) {
  const Builtin* b = Find(module);
  if (b == nullptr) return std::string();
  char folder[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  std::string path = length < sizeof folder ? std::string(folder, length) : "C:\\WINDOWS\\system32";
  return path + "\\" + b->name;
}

}  // namespace platform::posix
