// Device control. On Linux the device stand-ins of the layer are opened with
// CreateFileA("\\.\NAME", ...); on Windows both calls are the system's, on
// the system's devices.
#pragma once

#include "platform/types.h"

namespace platform {

/// Sends a control code to an open device handle. FALSE with
/// ERROR_INVALID_HANDLE for a handle that is not a device,
/// ERROR_INVALID_FUNCTION for a code the device does not know,
/// ERROR_INSUFFICIENT_BUFFER when the output buffer is too small.
///
/// The maker's firmware driver stand-in of the Linux backend,
/// "\\.\REDARARA.vxd": CreateFileA opens it when the file "REDARARA.vxd" is in the current
/// directory (as the system loads a dynamic driver from there), and only when the version record
/// says platform 1 (Windows 9x); otherwise ERROR_FILE_NOT_FOUND. Its code
/// 0x100 takes a 4-byte input and fills a 28-byte reply from the firmware
/// area (platform/firmware.h): byte 0 found flag, 1-12 the record's text,
/// 13 byte value, 14-15 word value, 16-19 double word value. On Windows the
/// maker's own driver answers where it is installed (Windows 9x); an NT
/// system loads no such driver, and the open fails with
/// ERROR_FILE_NOT_FOUND.
BOOL DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize,
                     void* outBuffer, DWORD outSize, DWORD* bytesReturned, void* overlapped);

}  // namespace platform
