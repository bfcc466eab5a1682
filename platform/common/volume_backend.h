// What each backend gives the volume queries' shared front: the machine's
// own answer, used whenever no test's provider knows the path. Not part of
// the layer's interface. Every output may be null.
#pragma once

#include "platform/types.h"

namespace platform::backend {

BOOL MachineDiskFreeSpace(const char* rootPath, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                          DWORD* freeClusters, DWORD* totalClusters);
BOOL MachineDiskFreeSpaceEx(const char* path, ULONGLONG* freeBytesToCaller, ULONGLONG* totalBytes,
                            ULONGLONG* totalFreeBytes);
BOOL MachineVolumeInformation(const char* rootPath, char* volumeName, DWORD volumeNameSize,
                              DWORD* serialNumber, DWORD* maxComponentLength,
                              DWORD* fileSystemFlags, char* fileSystemName,
                              DWORD fileSystemNameSize);
UINT MachineDriveType(const char* rootPath);

}  // namespace platform::backend
