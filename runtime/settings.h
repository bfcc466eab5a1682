// Where a command-target module keeps its settings in the registry.
#pragma once

#include <cstddef>

namespace velnaro {

/// The key, below HKEY_LOCAL_MACHINE, that holds the settings of every
/// command-target module of the product.
inline constexpr const char kModuleKeyRoot[] = "Software\\Orvanta\\Kelmora\\CMModule";
/// The subkey of a module's key that lists its children, one value each.
inline constexpr const char kCommandTargetKey[] = "CommandTarget";

/// Writes kModuleKeyRoot, a backslash and `moduleName` into `buffer`, cut to
/// `size` - 1 characters and a NUL (nothing with a null buffer or size 0);
/// returns 1.
int GetModuleKeyPath(const char* moduleName, char* buffer, std::size_t size);

}  // namespace velnaro
