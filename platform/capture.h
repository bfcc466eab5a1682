// What a capture of the machine the program runs on reads of the system
// itself, where the rest of the layer would answer for the machine it serves:
// the firmware area of physical memory, read once and whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// Reads the firmware area of the system the program runs on: the 65,536
/// bytes from physical address 0xF0000, as the module would find them there.
/// On Linux from the memory device `device` (empty: /dev/mem, which needs
/// root) at offset 0xF0000, whatever machine prefix is in use; on Windows
/// from the system's raw firmware table ('FIRM' at 0xF0000, or the upper
/// half of the one at 0xE0000), else from the image file the module's
/// settings name ("FirmwareImage"); `device` must be empty there.
/// FALSE with `area` empty and `*error` saying why, naming the source: the
/// device cannot be opened or read ("/dev/mem: cannot be read: Permission
/// denied"), gives fewer bytes, or on Windows the system has no table and no
/// image is set, or the image cannot serve.
bool ReadSystemFirmwareArea(const std::string& device, std::vector<std::uint8_t>& area,
                            std::string* error);

}  // namespace platform
