// The volumes: the system's own. Every output goes through a variable of
// the system's type first, so the layer's optional outputs stay optional.
#include "platform/common/volume_backend.h"
#include "platform/win32/system.h"

namespace platform {

namespace {

template <typename T, typename U>
void Put(T* out, U value) {
  if (out != nullptr) *out = static_cast<T>(value);
}

}  // namespace

BOOL backend::MachineDiskFreeSpace(const char* rootPath, DWORD* sectorsPerCluster,
                                   DWORD* bytesPerSector, DWORD* freeClusters,
                                   DWORD* totalClusters) {
  ::DWORD sectors = 0;
  ::DWORD bytes = 0;
  ::DWORD free = 0;
  ::DWORD total = 0;
  if (!::GetDiskFreeSpaceA(rootPath, &sectors, &bytes, &free, &total)) return FALSE;
  Put(sectorsPerCluster, sectors);
  Put(bytesPerSector, bytes);
  Put(freeClusters, free);
  Put(totalClusters, total);
  return TRUE;
}

BOOL backend::MachineDiskFreeSpaceEx(const char* path, ULONGLONG* freeBytesToCaller,
                                     ULONGLONG* totalBytes, ULONGLONG* totalFreeBytes) {
  ULARGE_INTEGER caller{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER free{};
  if (!::GetDiskFreeSpaceExA(path, &caller, &total, &free)) return FALSE;
  Put(freeBytesToCaller, caller.QuadPart);
  Put(totalBytes, total.QuadPart);
  Put(totalFreeBytes, free.QuadPart);
  return TRUE;
}

BOOL backend::MachineVolumeInformation(const char* rootPath, char* volumeName, DWORD volumeNameSize,
                                       DWORD* serialNumber, DWORD* maxComponentLength,
                                       DWORD* fileSystemFlags, char* fileSystemName,
                                       DWORD fileSystemNameSize) {
  ::DWORD serial = 0;
  ::DWORD longest = 0;
  ::DWORD flags = 0;
  if (!::GetVolumeInformationA(
          rootPath, volumeNameSize != 0 ? volumeName : nullptr, volumeNameSize, &serial, &longest,
          &flags, fileSystemNameSize != 0 ? fileSystemName : nullptr, fileSystemNameSize)) {
    return FALSE;
  }
  Put(serialNumber, serial);
  Put(maxComponentLength, longest);
  Put(fileSystemFlags, flags);
  return TRUE;
}

UINT backend::MachineDriveType(const char* rootPath) {
  return ::GetDriveTypeA(rootPath);
}

}  // namespace platform
