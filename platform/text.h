// Name comparison as the system does it for file, key and value names: the
// ASCII letters without regard to case, every other byte as it is. Shared
// by the layer's backends and the subsystems above that compare such names.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

/// ASCII case-insensitive equality, as the file system and the registry
/// compare names. Never fails: texts of different lengths are unequal.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace platform
