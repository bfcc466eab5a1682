// The maker's memory-access library: copies physical memory into a buffer.
// Modules import it by name, so it is linked like the real one.
#pragma once

#include <cstdint>

extern "C" {
/// Copies `count` bytes from physical address `address` into `buffer` of
/// `size` bytes. 0 when the bytes were copied, any other value on failure.
/// The callee removes the arguments (standard Windows calling convention).
__attribute__((visibility("default"), stdcall)) std::uint32_t Klm_Ntdrv_Read_Memory(
    std::uint32_t address, std::uint32_t count, void* buffer, std::uint32_t size);
}
