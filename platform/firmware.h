// Physical memory of the firmware area, for the maker's memory-access
// component and its driver stand-in.
#pragma once

#include <functional>

#include "platform/types.h"

namespace platform {

/// Copies `count` bytes from physical address `address` into `buffer`
/// (capacity `size`). The bytes come from the prefix's firmware.bin (65,536
/// bytes standing for physical 0xF0000-0xFFFFF), or from the real /dev/mem
/// when machine.ini [Firmware] Source=live. FALSE, with the last error set,
/// when the range is outside what the source holds, `count` exceeds `size`,
/// or the source cannot be read.
BOOL ReadPhysicalMemory(DWORD address, DWORD count, void* buffer, DWORD size);

/// What a test installs to stand for physical memory: same contract as
/// ReadPhysicalMemory.
using FirmwareProvider = std::function<BOOL(DWORD address, DWORD count, void* buffer, DWORD size)>;

/// Installs a provider; an empty one restores the real source. Returns the
/// one installed before.
FirmwareProvider SetFirmwareProvider(FirmwareProvider provider);

}  // namespace platform
