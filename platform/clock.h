// Local time and the tick count: on both systems the host's own clock.
#pragma once

#include "platform/types.h"

namespace platform {

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

/// The local date and time, in the host's time zone. Cannot fail; a null
/// `time` is ignored.
void GetLocalTime(SYSTEMTIME* time);

/// Milliseconds since the system started (time spent suspended included),
/// wrapping at 2^32 after 49.7 days. Cannot fail.
DWORD GetTickCount();

}  // namespace platform
