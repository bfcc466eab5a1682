// The core module QKCMCORE's own commands: how the host program sets it up
// before KCM_CMD_INIT and asks what it serves. Both sides are built by the
// same compiler and run in one process, so the records below travel by
// address like every other packet payload.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/packet.h"

namespace velnaro::core {

/// The core's target name and module file.
inline constexpr const char kCoreName[] = "QKCMCORE";
inline constexpr const char kCoreFile[] = "QKCMCORE.DLL";

/// Sets one option; Param names it, Value and Data carry it. Status 0 when
/// taken; KCM_ERR_SELECTOR for an unknown option; kCoreErrLogFile when the
/// log file cannot be opened (Data then holds the reason).
constexpr std::uint32_t KCM_CMD_CORE_CONFIGURE = 0x80001101;
/// Asks what the core serves; Param names the question. Status 0 with the
/// answer as each question says; KCM_ERR_SELECTOR for an unknown question.
constexpr std::uint32_t KCM_CMD_CORE_QUERY = 0x80001102;

// KCM_CMD_CORE_CONFIGURE options.
/// Data: the host path of the log file; an empty text takes the default
/// ($XDG_STATE_HOME/velnaro/velnaro.log, else ~/.local/state/velnaro/).
constexpr std::uint32_t kOptionLogFile = 1;
/// Value: 1 copies every log line to standard error, 0 stops it.
constexpr std::uint32_t kOptionVerbose = 2;
/// Data: the host path of a dump-bin file to serve instead of the prefix's.
constexpr std::uint32_t kOptionSmbiosFile = 3;
/// Data: the folder of the live tables; empty for /sys/firmware/dmi/tables.
constexpr std::uint32_t kOptionSmbiosLive = 4;
/// Back to the prefix's own source (machine.ini [Smbios] Source: smbios.bin,
/// or the live tables with Source=live).
constexpr std::uint32_t kOptionSmbiosPrefix = 5;
/// Value: the longest a log line is held before it is written, in
/// milliseconds (CoreLog::kDefaultFlushDelay unless set); 0 writes every line
/// at once.
constexpr std::uint32_t kOptionLogFlushDelay = 6;

/// Value: the size in bytes past which the log file is rotated (0: never).
constexpr std::uint32_t kOptionLogMaxSize = 8;
/// Value: how many earlier log files are kept (velnaro.log.1, ...).
constexpr std::uint32_t kOptionLogKeep = 9;
/// Data: the children the core hosts from its next KCM_CMD_INIT on, in place
/// of those its registry key lists: for a host on a machine whose registry
/// lists none (the framework is not installed), which builds the tree from
/// the modules beside it. Each child is its target name and its module file
/// (as a value of the key would hold them), each text ended by its NUL; an
/// empty name ends the list. A list without children makes the core read
/// its registry key again. KCM_ERR_SELECTOR, with nothing changed, when a
/// name or a file is not ended within Data, or a name is empty of a file
/// or longer than a packet's Target holds (kTargetChars).
constexpr std::uint32_t kOptionChildren = 10;
/// Value 1: a command of the host begins on this thread, spanning the packets
/// it sends until it ends: the lines they log are held and written together
/// when it ends, as the lines of one packet are (no line waits longer than
/// the flush delay, and a fatal signal, the exit or the unloading of the core
/// writes what is held). Value 0: the command that began last on this thread
/// ends; when it was the outermost, every held line is written before the
/// reply. Commands nest. KCM_ERR_SELECTOR for an end with no command begun
/// on this thread, or another Value.
constexpr std::uint32_t kOptionHostCommand = 11;

/// The environment variables that set the rotation for every host of the
/// core, and the most earlier files that may be kept.
inline constexpr const char kLogSizeVariable[] = "VELNARO_LOG_SIZE";
inline constexpr const char kLogKeepVariable[] = "VELNARO_LOG_KEEP";
constexpr std::uint32_t kMaxLogKeep = 999;

/// A log size as a person writes it: decimal bytes, or kibibytes or
/// mebibytes with a K or M after the digits ("1048576", "512K", "4M"); at
/// most 4 GiB less one byte. False for anything else.
inline bool ParseLogSize(std::string_view text, std::uint32_t* bytes) {
  std::uint64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) text.remove_suffix(1);
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  value *= unit;
  if (value > 0xFFFFFFFFu) return false;
  *bytes = static_cast<std::uint32_t>(value);
  return true;
}

/// A count of earlier log files: decimal, at most kMaxLogKeep. False for
/// anything else.
inline bool ParseLogKeep(std::string_view text, std::uint32_t* count) {
  if (text.empty() || text.size() > 3) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  *count = value;
  return true;
}

// KCM_CMD_CORE_QUERY questions.
/// Data: the host path of the log file; empty when no log file is open.
constexpr std::uint32_t kQueryLogFile = 1;
/// Loads the SMBIOS table when it is not loaded yet. Status 0 with Value the
/// address of a CoreSmbiosTable valid until the next CONFIGURE or until the
/// core is unloaded; kCoreErrSmbios when the source is missing or malformed,
/// with Data saying which file and what is wrong.
constexpr std::uint32_t kQuerySmbios = 2;

/// The core's own answers to the requests of the modules below it (the
/// request shapes are the runtime's, runtime/core_requests.h):
/// KCM_CMD_CORE_TEXTS (0x80001001): the two texts in Data are written to the
/// log with Param and Value; the reply holds Value = the core's version word
/// and Data = its name and version texts, each ended by its NUL.
/// KCM_CMD_CORE_NUMBERS (0x80001005) sub-function 1: Data holds four 32-bit
/// numbers: the core's version word, how many modules the core has loaded,
/// the served SMBIOS version (major << 16 | minor) and its number of
/// structures (both 0 when no table can be served).
/// Sub-function 2: Value is the address of a CoreTextList of module names;
/// the reply's Value has bit i set when name i (i < 32) is a module the core
/// has loaded, and Data holds the names of the modules it has loaded, each
/// ended by its NUL, as far as they fit. KCM_ERR_NO_COMMAND for Value 0.
constexpr std::uint32_t kCoreNumbersCounts = 1;
constexpr std::uint32_t kCoreNumbersLoaded = 2;
/// The version texts the core answers with.
inline constexpr const char kCoreVersionText[] = "1.0";

/// The SMBIOS source cannot serve: missing, unreadable, truncated or
/// malformed. Data holds the reason, naming the file.
constexpr std::uint32_t kCoreErrSmbios = 0x80000101;
/// The log file named by kOptionLogFile cannot be opened for appending.
constexpr std::uint32_t kCoreErrLogFile = 0x80000102;

/// KCM_CMD_SMBIOS sub-functions the core answers (the request shapes are
/// the runtime's, runtime/core_requests.h).
constexpr std::uint32_t kSmbiosVersion = 1;
constexpr std::uint32_t kSmbiosStructure = 2;
constexpr std::uint32_t kSmbiosByHandle = 3;

/// What kQuerySmbios points at: the bytes the core serves, as it checked
/// them.
struct CoreSmbiosTable {
  const std::uint8_t* entryPoint;
  std::uint32_t entryPointSize;
  const std::uint8_t* table;
  std::uint32_t tableSize;
  std::uint8_t major;
  std::uint8_t minor;
  /// The source served: a host path, or the live tables' folder.
  const char* source;
};

}  // namespace velnaro::core
