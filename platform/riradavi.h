// The maker's memory-access library, "riradavi.dll": an outside component
// that modules import by name. Only its interface is declared here; the
// build chooses what provides the library.
#pragma once

#include <cstdint>

#include "platform/export.h"

/// Copies `count` bytes from physical address `address` into `buffer` of
/// `size` bytes. 0 when the bytes were copied, any other value on failure
/// (also for a null buffer, or a range outside what the machine can show).
VELNARO_EXPORT std::uint32_t VELNARO_STDCALL Klm_Ntdrv_Read_Memory(std::uint32_t address,
                                                                   std::uint32_t count,
                                                                   void* buffer,
                                                                   std::uint32_t size);
