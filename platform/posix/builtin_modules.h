// Modules of the system that the layer itself stands for. Windows always
// loads its own core library, whatever file of that name lies elsewhere; on
// Linux there is no such file to load, so the layer answers for it with a
// module of its own that exports the calls the layer has, in the system's
// calling convention. Not part of the layer's interface: the loader
// (library.cpp) uses it.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform::posix {

/// The built-in module a bare module name ("KERNEL32.DLL", any case, the
/// ".dll" already added) stands for; null when it names none.
HMODULE BuiltinModule(std::string_view bareName);

/// Whether `module` is a built-in module's handle.
bool IsBuiltinModule(HMODULE module);

/// The address of the built-in module's export `procName`; null when it has
/// none by that name.
FARPROC BuiltinExport(HMODULE module, const char* procName);

/// The Windows path the built-in module is known by (in the system folder).
std::string BuiltinModulePath(HMODULE module);

}  // namespace platform::posix
