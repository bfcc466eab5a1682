// The machine's ANSI code page and double-byte character tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

/// The machine's ANSI code page: machine.ini [System] CodePage (932, 936,
/// 949, 950 or 1252), 1252 when it names none or machine.ini is malformed.
/// Looks at machine.ini on every call (a few microseconds), so a caller that
/// scans long texts byte by byte may take it once and use IsDBCSLeadByteEx.
UINT GetACP();

/// Whether `byte` starts a double-byte character in the machine's code page.
BOOL IsDBCSLeadByte(BYTE byte);

/// The same test for a named code page: 932 (0x81-0x9F, 0xE0-0xFC), 936, 949
/// and 950 (0x81-0xFE); 1252 and every other code page have none.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte);

/// Converts text in `codePage` to UTF-8, for showing on a terminal. A byte
/// sequence the code page does not define becomes U+FFFD; nothing is dropped
/// silently.
std::string AnsiToUtf8(std::string_view text, UINT codePage);

}  // namespace platform
