#include "host/core/core_smbios.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "platform/machine.h"

namespace velnaro::core {

namespace {

// A system that gives the table with its version only (Windows) has no entry
// point to check: make the 24-byte SMBIOS 3 one that announces exactly that
// table, so the table goes through the same checks as every other source.
std::vector<std::uint8_t> EntryPointFor(const platform::LiveSmbios& live) {
  std::vector<std::uint8_t> entry(24, 0);
  const char anchor[] = "_SM3_";
  for (int i = 0; i < 5; ++i) entry[i] = static_cast<std::uint8_t>(anchor[i]);
  entry[6] = 24;
  entry[7] = live.major;
  entry[8] = live.minor;
  entry[10] = 1;  // entry point revision 1
  const std::uint32_t size = static_cast<std::uint32_t>(live.table.size());
  for (int i = 0; i < 4; ++i) entry[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  std::uint8_t sum = 0;
  for (std::uint8_t b : entry) sum = static_cast<std::uint8_t>(sum + b);
  entry[5] = static_cast<std::uint8_t>(0x100 - sum);
  return entry;
}

}  // namespace

void CoreSmbios::SetSource(SmbiosSourceKind kind, const std::string& where) {
  kind_ = kind;
  where_ = where;
  tried_ = false;
  loaded_ = false;
  table_.Clear();
  error_.clear();
  source_name_.clear();
}

const smbios::Table* CoreSmbios::Get() {
  if (tried_) return loaded_ ? &table_ : nullptr;
  tried_ = true;
  SmbiosSourceKind kind = kind_;
  std::string where = where_;
  if (kind == SmbiosSourceKind::kPrefix) {
    std::string machineError = platform::MachineError(platform::RegistryNeed::kNone);
    if (!machineError.empty()) {
      error_ = machineError;
      return nullptr;
    }
    platform::SmbiosSource source = platform::MachineSmbiosSource();
    kind = source.live ? SmbiosSourceKind::kLive : SmbiosSourceKind::kFile;
    where = source.live ? std::string() : source.dumpFile;
  }
  // The answer goes back through the core's SendCommand, which no exception
  // may leave: one the loading still raises (memory running short) is a
  // failed load.
  try {
    if (kind == SmbiosSourceKind::kLive) {
      source_name_ = where.empty() ? kLiveFolder : where;
      platform::LiveSmbios live;
      loaded_ = platform::ReadLiveSmbios(where, live, &error_);
      if (loaded_) {
        source_name_ = live.source;
        if (live.entryPoint.empty()) live.entryPoint = EntryPointFor(live);
        loaded_ = table_.ParseEntryAndTable(live.entryPoint, live.table, source_name_, &error_);
      }
    } else {
      source_name_ = where;
      loaded_ = table_.LoadDumpFile(where, &error_);
    }
  } catch (const std::exception& e) {
    loaded_ = false;
    error_ = source_name_ + ": cannot be read: " + e.what();
  }
  if (!loaded_) {
    table_.Clear();
    if (error_.empty()) error_ = source_name_ + ": cannot be read";
    return nullptr;
  }
  error_.clear();
  record_.entryPoint = table_.entry_point().data();
  record_.entryPointSize = static_cast<std::uint32_t>(table_.entry_point().size());
  record_.table = table_.bytes().data();
  record_.tableSize = static_cast<std::uint32_t>(table_.bytes().size());
  record_.major = table_.major();
  record_.minor = table_.minor();
  record_.source = source_name_.c_str();
  return &table_;
}

const CoreSmbiosTable* CoreSmbios::Record() {
  return Get() != nullptr ? &record_ : nullptr;
}

}  // namespace velnaro::core
