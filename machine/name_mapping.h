// The machine name from SMBIOS and the name-mapping file "modname.dat".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/identity.h"
#include "runtime/module_state.h"

namespace velnaro {

/// String `number` (from 1) of the string set behind the formatted area of
/// the SMBIOS structure at `structure`; empty for number 0, for a number
/// past the last string, or for a null structure. Never reads past the
/// string set's closing double NUL.
std::string_view SmbiosString(const std::uint8_t* structure, std::uint8_t number);

/// The byte at `offset` of the structure's formatted area; 0 (no string)
/// when the formatted area is too short to hold it.
std::uint8_t SmbiosField(const std::uint8_t* structure, std::size_t offset);

/// The SMBIOS product name (type 1, instance 0), asked of the core through
/// `module` and trimmed of white space at both ends; copies the serial
/// number, untrimmed, into `identity`'s Serial when the structure exists.
/// Empty, with Serial untouched, when the core gives no type 1 structure.
std::string SMBIOSGetMachineName(const ModuleState& module, MachineIdentity& identity);

/// Whether `name` matches `pattern`: '.' in either stands for any one
/// character; a trailing '*' on either makes it a prefix match over the
/// shorter of the two. 0 when either is empty.
int MatchNamePattern(std::string_view pattern, std::string_view name);

/// Maps `key` through "c:\qzuty\modname.dat", then through "modname.dat" in
/// the installation folder, logging through `module`. 1 with the mapped name
/// (at most 127 characters) in `name`; 0, `name` untouched, when neither file
/// has a matching line or can be read.
int LookUpMachineName(const ModuleState& module, const char* key, char (&name)[128]);

}  // namespace velnaro
