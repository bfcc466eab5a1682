// Locale facts: the system's own.
#include "platform/locale.h"

#include "platform/win32/system.h"

namespace platform {

int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size) {
  return ::GetLocaleInfoA(locale, type, data, size);
}

}  // namespace platform
