// A module's string table: numbered texts built into the module file itself.
//
// One list of texts per module (module/strings.txt for VELNARO.dll and the
// velnaro program) is turned by the build (velnaro_string_table) into a
// STRINGTABLE of the module's resources on Windows and into a table compiled
// into the same module file on Linux, so both systems read the same texts.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace platform {

/// Copies string `id` of `module`'s string table (null: the program's own)
/// into `buffer`, at most `size` - 1 characters and a NUL, and returns the
/// number of characters copied. 0 when the table lacks the string
/// (ERROR_RESOURCE_NAME_NOT_FOUND), for a handle that is no loaded module
/// (ERROR_MOD_NOT_FOUND on Linux; Windows answers as it does), or for a null
/// buffer or a `size` below 1 (the buffer untouched).
int LoadStringA(HMODULE module, UINT id, char* buffer, int size);

constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

/// One text of a table compiled into a module (Linux).
struct StringResource {
  UINT id;
  const char* text;
};

/// What the build's generated table source puts into each module file on
/// Linux: the table is known for as long as the module is loaded, and
/// LoadStringA finds it by the module its entries lie in. On Windows the
/// resource compiler's table serves and nothing is registered.
class ScopedStringTable {
 public:
  ScopedStringTable(const StringResource* entries, std::size_t count);
  ~ScopedStringTable();
  ScopedStringTable(const ScopedStringTable&) = delete;
  ScopedStringTable& operator=(const ScopedStringTable&) = delete;

 private:
  const StringResource* entries_;
};

}  // namespace platform
