// How a module names the functions it exports. Only the names a module's
// export list gives (its .def file on Windows, its version map on Linux) are
// exported; this marks them in the source as well, so the compiler keeps
// them visible.
#pragma once

#if defined(_WIN32)
#define VELNARO_EXPORT extern "C" __declspec(dllexport)
#else
#define VELNARO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

/// The standard Windows calling convention (the callee removes the
/// arguments), for functions called from code that expects it.
#define VELNARO_STDCALL __attribute__((stdcall))
