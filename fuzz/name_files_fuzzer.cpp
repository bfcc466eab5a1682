// The maker's name-mapping and disk-ID files as the module scans them, in
// code page 932. Input: the first line is the key (the SMBIOS product name,
// and the model code line of model.hvx); the rest is the file, written both
// as c:\qzuty\modname.dat and as c:\qzuty\hdid.dat.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "machine/disk_id.h"
#include "machine/name_mapping.h"
#include "runtime/module_state.h"

namespace {

using velnaro::fuzz::Check;

bool Terminated(const char (&text)[128]) {
  return std::memchr(text, '\0', sizeof text) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velnaro::fuzz::FuzzPrefix prefix(932);
  // A module with no entries: the scan's log lines go nowhere.
  static velnaro::ModuleState module("FUZZ", "{}", 1, 0, nullptr);
  prefix.Use();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string key(input.substr(0, newline));
  const std::string_view file =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  prefix.Write("drive_c/qzuty/modname.dat", file);
  prefix.Write("drive_c/qzuty/hdid.dat", file);
  prefix.Write("drive_c/qzuty/model.hvx", key);

  // The name comes in as a text, as the identity record's always is (its
  // old value is logged when nothing matches).
  char name[128];
  std::memset(name, 'x', sizeof name - 1);
  name[sizeof name - 1] = '\0';
  if (velnaro::LookUpMachineName(module, key.c_str(), name) == 1) Check(Terminated(name));

  char scratch[128], diskName[128], id[128], ex[128];
  const int found = velnaro::LookUpDiskId(scratch, diskName, id, ex);
  Check(Terminated(scratch) && Terminated(diskName) && Terminated(id) && Terminated(ex));
  if (found == 0) Check(diskName[0] == '\0' && id[0] == '\0' && ex[0] == '\0');
  return 0;
}
