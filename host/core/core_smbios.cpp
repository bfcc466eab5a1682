#include "host/core/core_smbios.h"

#include <algorithm>
#include <cctype>

#include "platform/prefix.h"

namespace velnaro::core {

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
    std::string prefixError = platform::PrefixError();
    if (!prefixError.empty()) {
      error_ = prefixError;
      return nullptr;
    }
    // The layer has checked that Source is "file" or "live", in any case.
    std::string source = platform::MachineSetting("Smbios", "Source", "file");
    std::transform(source.begin(), source.end(), source.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (source == "live") {
      kind = SmbiosSourceKind::kLive;
      where.clear();
    } else {
      kind = SmbiosSourceKind::kFile;
      where = platform::PrefixRoot() + "/smbios.bin";
    }
  }
  if (kind == SmbiosSourceKind::kLive) {
    source_name_ = where.empty() ? kLiveFolder : where;
    loaded_ = table_.LoadLive(source_name_, &error_);
  } else {
    source_name_ = where;
    loaded_ = table_.LoadDumpFile(where, &error_);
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
