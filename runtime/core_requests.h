// Requests from a module below the core to the core module "QKCMCORE",
// relayed up through the parent chain. Each takes the module it speaks for and
// goes through that module's own entry (its SelfEntry), which routes the
// relay wrapper up to its parent entry as any wrapper from below would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/module_state.h"

namespace velnaro {

/// The text list whose address RequestCoreList sends in Value: the core
/// module reads it as this type (both sides are built by the same compiler)
/// during the call only.
using CoreTextList = std::vector<std::string>;

/// KCM_CMD_SMBIOS sub-function 2: the address of the SMBIOS structure of
/// `type` (low 8 bits) with instance number `instance` (low 16 bits, 0 = first),
/// followed in memory by its string set; null when there is none or the
/// request failed (a module without a parent entry, or without an entry of
/// its own, fails every request).
const std::uint8_t* RequestSmbiosStructure(const ModuleState& module, std::uint32_t type,
                                           std::uint32_t instance);

/// KCM_CMD_SMBIOS sub-function 3: the structure with handle `number`.
const std::uint8_t* RequestSmbiosByNumber(const ModuleState& module, std::uint32_t number);

/// KCM_CMD_SMBIOS sub-function 1: bits 16-23 and 0-7 of the reply's Value
/// (the SMBIOS major and minor version). 1, or 0 with the outputs untouched.
int RequestSmbiosPair(const ModuleState& module, std::uint8_t& first, std::uint8_t& second);

/// 0x80001005 sub-function 2 with the address of the list {text1, text2,
/// more...}; the reply's Value, or 0.
std::uint32_t RequestCoreList(const ModuleState& module, const char* text1, const char* text2,
                              const std::vector<std::string>* more);

/// 0x80001005 sub-function 1: four numbers from the reply's Data; 1, or 0 with
/// all four 0.
int RequestCoreNumbers(const ModuleState& module, std::uint32_t& out1, std::uint32_t& out2,
                       std::uint32_t& out3, std::uint32_t& out4);

/// 0x80001001 with `parameter`, `value` and the two texts packed in Data
/// (cut so both fit with their NULs in 1024 bytes). 1 when the status is 0.
int RequestCoreTexts(const ModuleState& module, const char* text1, const char* text2,
                     std::uint32_t value, std::uint32_t parameter);

/// Sends `command` with `parameter` to the module itself by way of the core
/// (an unwrap packet inside a relay wrapper). 1 with the reply's Value and, when
/// `textOut` is given and `size` > 0, its Data as text; 0 with the outputs
/// untouched.
int RelayOwnCommand(const ModuleState& module, std::uint32_t command, std::uint32_t parameter,
                    std::uint32_t* valueOut, char* textOut, std::size_t size);

}  // namespace velnaro
