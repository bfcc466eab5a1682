// Last-error cell and message texts: the system's own.
#include "platform/error.h"
#include "platform/win32/system.h"

namespace platform {

DWORD GetLastError() { return ::GetLastError(); }

void SetLastError(DWORD code) { ::SetLastError(code); }

DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     char* buffer, DWORD size, va_list* arguments) {
  return ::FormatMessageA(flags, source, messageId, languageId, buffer, size, arguments);
}

void* LocalFree(void* memory) { return ::LocalFree(memory); }

}  // namespace platform
