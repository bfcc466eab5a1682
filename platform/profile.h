// INI files ("profile" files), as Windows reads them: on Linux the layer's
// own reader of the prefix's files, on Windows the system's.
#pragma once

#include "platform/types.h"

namespace platform {

/// Reads `key` of section `app` from the INI file at the Windows path
/// `fileName` (a bare name is taken in the Windows folder; a name with a
/// folder part against the current directory). Section and key
/// names are matched without regard to case, in the first section of that
/// name only; blanks around the value are removed, and one pair of
/// surrounding quotes. A comment line (";x=y") is the key ";x", which no
/// ordinary name reaches; keys before the first section belong to the
/// section "". With a null `app` the section names, with a null `key` the
/// section's keys (comment keys left out) are copied as a list of texts. The value, or `defaultValue`
/// when the file, section or key is missing, is copied with at most `size` - 1
/// characters and a NUL; returns the number of characters copied.
DWORD GetPrivateProfileStringA(const char* app, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);

/// The number `key` of section `app` (decimal, or hexadecimal after "0x"), or
/// `defaultValue`.
UINT GetPrivateProfileIntA(const char* app, const char* key, int defaultValue,
                           const char* fileName);

}  // namespace platform
