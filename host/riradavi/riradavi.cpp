#include "host/riradavi/riradavi.h"

#include "platform/firmware.h"

extern "C" std::uint32_t Klm_Ntdrv_Read_Memory(std::uint32_t address, std::uint32_t count,
                                               void* buffer, std::uint32_t size) {
  // The platform layer holds the firmware source (the prefix's firmware.bin,
  // or the live memory when the machine asks for it).
  if (buffer == nullptr) return 1;
  return platform::ReadPhysicalMemory(address, count, buffer, size) ? 0 : 1;
}
