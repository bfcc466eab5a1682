// File times: the system's own.
#include "platform/file_time.h"

#include "platform/win32/system.h"

namespace platform {

static_assert(sizeof(FILETIME) == sizeof(::FILETIME));
static_assert(sizeof(SYSTEMTIME) == sizeof(::SYSTEMTIME));

namespace {

::FILETIME* System(FILETIME* time) {
  return reinterpret_cast<::FILETIME*>(time);
}
const ::FILETIME* System(const FILETIME* time) {
  return reinterpret_cast<const ::FILETIME*>(time);
}

}  // namespace

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  return ::GetFileTime(file, System(creation), System(lastAccess), System(lastWrite));
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
  return ::SetFileTime(file, System(creation), System(lastAccess), System(lastWrite));
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  return ::FileTimeToLocalFileTime(System(fileTime), System(localFileTime));
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  return ::LocalFileTimeToFileTime(System(localFileTime), System(fileTime));
}

BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime) {
  return ::FileTimeToDosDateTime(System(fileTime), reinterpret_cast<LPWORD>(fatDate),
                                 reinterpret_cast<LPWORD>(fatTime));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  return ::SystemTimeToFileTime(reinterpret_cast<const ::SYSTEMTIME*>(systemTime),
                                System(fileTime));
}

}  // namespace platform
