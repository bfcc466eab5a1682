// Locale facts, as the system's GetLocaleInfoA gives them: on Windows the
// system's own; on Linux a table of the languages that version resources
// name (the texts as the system gives them, each in its language's own ANSI
// code page, as the A call converts them).
#pragma once

#include "platform/types.h"

namespace platform {

using LCID = DWORD;
using LCTYPE = DWORD;

/// The language's own name for itself ("Deutsch", "日本語").
constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x00000004;
/// A flag that may be added to the type: the system's settings, not the
/// user's changes to them.
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

/// The neutral language and the two defaults: the language of the machine.
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

/// Copies fact `type` of `locale` into `data` with its NUL and returns the
/// count with the NUL; with `size` 0 returns the count needed and copies
/// nothing. 0 with ERROR_INSUFFICIENT_BUFFER when `size` is too small,
/// ERROR_INVALID_PARAMETER for a locale the system does not know or a null
/// `data` with a `size`, ERROR_INVALID_FLAGS for a type it does not know.
/// Linux knows LOCALE_SNATIVELANGNAME (with LOCALE_NOUSEROVERRIDE or
/// without) of about forty languages and their usual countries; the neutral
/// and default locales are the language of the machine's code page
/// (machine.ini [System] CodePage: 932 Japanese, 936 Chinese (Simplified),
/// 949 Korean, 950 Chinese (Traditional), otherwise English).
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size);

}  // namespace platform
