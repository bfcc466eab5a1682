// Last-error cell and message texts: the system's own.
#include "platform/error.h"

#include "platform/win32/system.h"

namespace platform {

DWORD GetLastError() {
  return ::GetLastError();
}

void SetLastError(DWORD code) {
  ::SetLastError(code);
}

DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     char* buffer, DWORD size, va_list* arguments) {
  // The layer serves the system's own texts and nothing else, with inserts
  // never expanded and in the system's language, on both systems: a caller
  // that needed more would work here and fail on Linux.
  constexpr DWORD kAccepted = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                              FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_MAX_WIDTH_MASK |
                              FORMAT_MESSAGE_ALLOCATE_BUFFER;
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & ~kAccepted) != 0 || buffer == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) *reinterpret_cast<char**>(buffer) = nullptr;
  const DWORD systemFlags =
      (flags & ~FORMAT_MESSAGE_ARGUMENT_ARRAY) | FORMAT_MESSAGE_IGNORE_INSERTS;
  return ::FormatMessageA(systemFlags, nullptr, messageId, 0, buffer, size, nullptr);
}

void* LocalFree(void* memory) {
  return ::LocalFree(memory);
}

}  // namespace platform
