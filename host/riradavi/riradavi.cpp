// The project's own provider of the maker's memory-access library. The
// platform layer holds the firmware source: the prefix's firmware.bin or the
// live memory on Linux; the system's raw firmware table or a firmware image
// on Windows.
#include "platform/riradavi.h"

#include "platform/firmware.h"

VELNARO_EXPORT std::uint32_t VELNARO_STDCALL Klm_Ntdrv_Read_Memory(std::uint32_t address,
                                                                   std::uint32_t count,
                                                                   void* buffer,
                                                                   std::uint32_t size) {
  if (buffer == nullptr) return 1;
  return platform::ReadPhysicalMemory(address, count, buffer, size) ? 0 : 1;
}
