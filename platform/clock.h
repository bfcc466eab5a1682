// Local time and the tick count.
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

/// The local date and time.
void GetLocalTime(SYSTEMTIME* time);

/// Milliseconds since the system started, wrapping at 2^32.
DWORD GetTickCount();

}  // namespace platform
