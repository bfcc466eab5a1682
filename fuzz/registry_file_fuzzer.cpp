// registry.reg as the platform layer reads it: the fuzzed bytes become the
// prefix's registry file, every key and value is read back through the A
// calls, and a change makes the layer write the file back. The file it writes
// must read back as the same registry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_prefix.h"
#include "platform/error.h"
#include "platform/prefix.h"
#include "platform/registry.h"

namespace {

using namespace platform;

using velnaro::fuzz::Check;

const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                       HKEY_CURRENT_CONFIG};
constexpr char kAddedKey[] = "velnaro fuzz write-back";

// What the A calls show of a key and everything below it, one line each.
void Dump(HKEY key, const std::string& path, int depth, bool texts, std::vector<std::string>& out) {
  DWORD subKeys = 0, longestKey = 0, values = 0, longestName = 0, longestData = 0;
  Check(RegQueryInfoKeyA(key, &subKeys, &longestKey, &values, &longestName, &longestData) ==
        ERROR_SUCCESS);
  std::vector<char> name(longestName + 1);
  std::vector<BYTE> data(longestData);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG status = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type,
                                      data.empty() ? nullptr : data.data(), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) {
      Check(i == values);
      break;
    }
    Check(status == ERROR_SUCCESS && nameSize <= longestName && dataSize <= longestData);
    const std::string valueName(name.data(), nameSize);
    const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    out.push_back(path + " | " + valueName + " | " + std::to_string(type) + " | " +
                  (text && !texts
                       ? std::string("(text)")
                       : std::string(reinterpret_cast<const char*>(data.data()), dataSize)));
    // By name: the first value of that name (names that hold a NUL cannot be
    // asked for by name).
    if (valueName.find('\0') == std::string::npos) {
      DWORD queried = 0;
      Check(RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, &queried) ==
            ERROR_SUCCESS);
      Check(queried <= longestData);
    }
  }
  if (depth > 64) return;  // deep trees are read, not walked to the end
  std::vector<char> child(longestKey + 1);
  for (DWORD i = 0;; ++i) {
    DWORD childSize = static_cast<DWORD>(child.size());
    const LONG status =
        RegEnumKeyExA(key, i, child.data(), &childSize, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) {
      Check(i == subKeys);
      break;
    }
    Check(status == ERROR_SUCCESS && childSize <= longestKey);
    const std::string childName(child.data(), childSize);
    out.push_back(path + "\\" + childName);
    // Names the open call cannot take (a backslash splits, a NUL ends, and
    // more than 255 characters are refused) are only listed.
    if (childName.find_first_of(std::string_view("\\\0", 2)) != std::string::npos ||
        childName.size() > 255) {
      continue;
    }
    ScopedKey sub;
    if (sub.Open(key, childName.c_str()) != ERROR_SUCCESS) continue;
    Dump(sub.get(), path + "\\" + childName, depth + 1, texts, out);
  }
}

// With `texts` false the bytes of text values are left out.
std::vector<std::string> DumpAll(bool texts) {
  std::vector<std::string> out;
  for (HKEY root : kRoots) {
    Dump(root, std::to_string(reinterpret_cast<std::uintptr_t>(root)), 0, texts, out);
  }
  return out;
}

// A dump line with its control and high bytes as \xNN, for messages.
std::string Printable(const std::string& line) {
  std::string out;
  for (unsigned char c : line) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Lines of `dump` that are not the added key.
std::vector<std::string> WithoutAddedKey(const std::vector<std::string>& dump) {
  const std::string added =
      std::to_string(reinterpret_cast<std::uintptr_t>(HKEY_USERS)) + "\\" + kAddedKey;
  std::vector<std::string> out;
  for (const std::string& line : dump) {
    if (line.compare(0, added.size(), added) != 0) out.push_back(line);
  }
  return out;
}

// Fails, saying where, unless the two dumps are the same.
void CheckSame(const std::vector<std::string>& a, const std::vector<std::string>& b,
               const char* what) {
  if (a == b) return;
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::fprintf(stderr, "%s: line %zu differs:\n  %s\n  %s\n", what, i,
               i < a.size() ? Printable(a[i]).c_str() : "(none)",
               i < b.size() ? Printable(b[i]).c_str() : "(none)");
  Check(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velnaro::fuzz::FuzzPrefix prefix(932);
  prefix.Replace("registry.reg", std::string_view(reinterpret_cast<const char*>(data), size));
  // A new prefix generation: nothing of the last input is kept.
  platform::SetPrefixRoot(prefix.root());

  if (!RegistryLoadError().empty()) {
    ScopedKey key;
    Check(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE") == ERROR_REGISTRY_CORRUPT);
    return 0;
  }
  const std::vector<std::string> before = DumpAll(false);

  // A key added below HKEY_USERS makes the layer write the whole file back;
  // deleting it writes it once more.
  HKEY added = nullptr;
  DWORD disposition = 0;
  const LONG created = RegCreateKeyExA(HKEY_USERS, kAddedKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &added, &disposition);
  Check(created == ERROR_SUCCESS);
  RegCloseKey(added);
  if (disposition != REG_CREATED_NEW_KEY) return 0;
  platform::SetPrefixRoot(prefix.root());
  Check(RegistryLoadError().empty());
  const std::vector<std::string> written = WithoutAddedKey(DumpAll(true));
  // Texts that cannot stand in quotes go out as UTF-16 (version 5), which
  // drops bytes the code page does not define, as the system's conversion
  // does: their bytes are compared from the second writing on.
  CheckSame(before, WithoutAddedKey(DumpAll(false)), "written back");

  Check(RegDeleteKeyA(HKEY_USERS, kAddedKey) == ERROR_SUCCESS);
  platform::SetPrefixRoot(prefix.root());
  Check(RegistryLoadError().empty());
  CheckSame(written, DumpAll(true), "written twice");
  return 0;
}
