// The names of the codes that packets carry: statuses and commands, shown
// by code and name and taken by name on the command line.
#pragma once

#include <cstdint>
#include <string>

namespace velnaro::cli {

/// A status code's name ("KCM_OK", ...); empty for a code without one.
std::string StatusName(std::uint32_t status);

/// Codes up to this are shown in decimal; larger ones (the core's own
/// statuses, command codes, flag words) in hexadecimal, as they are written.
constexpr std::uint32_t kLargestDecimalCode = 0xFFFF;
/// A code as it is shown: "5", or "0x80000101" above kLargestDecimalCode.
std::string CodeText(std::uint32_t code);
/// A status as it is shown: CodeText with its name in brackets when it has
/// one ("5 (KCM_ERR_SELECTOR)", "0x80000101 (CORE_ERR_SMBIOS)").
std::string StatusText(std::uint32_t status);
/// A command code's name ("KCM_CMD_INIT", ...); empty for a code without one.
std::string CommandName(std::uint32_t command);
/// The code of a command name (with or without "KCM_CMD_", any case) or a
/// number. False when it is neither.
bool CommandCode(const std::string& text, std::uint32_t& code);

/// The command names CommandCode takes and the status names StatusName
/// gives, each with its code, one a line under a title, for --help.
std::string CommandNameTable();
std::string StatusNameTable();

}  // namespace velnaro::cli
