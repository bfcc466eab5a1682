// Registry trees: copy, delete and move, one key level per recursion.
#include "sysinfo/registry_tree.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"

namespace velnaro {

using platform::DWORD;
using platform::HKEY;
using platform::LONG;

namespace {

// The working buffers of one level: value and subkey names, value data.
constexpr DWORD kNameBufferSize = 1024;
constexpr DWORD kDataBufferSize = 4096;

// No key lies deeper than this below its root key, so no source tree is
// deeper: a walk that gets there is walking its own output.
constexpr int kMaxDepth = 512;

std::mutex deleter_mutex;
RegistryKeyDeleter deleter;  // guarded by deleter_mutex; empty: RegDeleteKeyA

LONG DeleteOneKey(HKEY parent, const char* subKey) {
  RegistryKeyDeleter current;
  {
    std::lock_guard<std::mutex> lock(deleter_mutex);
    current = deleter;
  }
  return current ? current(parent, subKey) : platform::RegDeleteKeyA(parent, subKey);
}

// The key names of a path; empty ones (doubled or outer backslashes) name
// nothing, as the registry reads them.
std::vector<std::string_view> Components(const char* path) {
  std::vector<std::string_view> parts;
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t slash = rest.find('\\');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

// Whether the destination is the source or lies below it, as far as their
// names tell.
bool InsideSource(HKEY dstParent, const char* dstSubKey, HKEY srcParent, const char* srcSubKey) {
  if (dstParent != srcParent) return false;
  const std::vector<std::string_view> dst = Components(dstSubKey);
  const std::vector<std::string_view> src = Components(srcSubKey);
  if (dst.size() < src.size()) return false;
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (!platform::EqualsNoCase(dst[i], src[i])) return false;
  }
  return true;
}

// The values of `src` into `dst`, in the order enumerated, until the first
// that does not fit the buffers; true when every value went.
bool CopyValues(HKEY dst, HKEY src) {
  std::vector<char> name(kNameBufferSize);
  std::vector<platform::BYTE> data(kDataBufferSize);
  bool complete = true;
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = kNameBufferSize;
    DWORD dataSize = kDataBufferSize;
    DWORD type = 0;
    const LONG status = platform::RegEnumValueA(src, index, name.data(), &nameSize, nullptr, &type,
                                                data.data(), &dataSize);
    if (status != platform::ERROR_SUCCESS)
      return complete && status == platform::ERROR_NO_MORE_ITEMS;
    if (platform::RegSetValueExA(dst, name.data(), 0, type, data.data(), dataSize) !=
        platform::ERROR_SUCCESS) {
      complete = false;
    }
  }
}

RegistryCopyOutcome CopyTree(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                             const char* srcSubKey, int depth);

// The subtrees of `src` into `dst`; true when every one was copied whole.
bool CopySubkeys(HKEY dst, HKEY src, int depth) {
  std::vector<char> name(kNameBufferSize);
  bool complete = true;
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = kNameBufferSize;
    const LONG status = platform::RegEnumKeyExA(src, index, name.data(), &nameSize, nullptr,
                                                nullptr, nullptr, nullptr);
    if (status != platform::ERROR_SUCCESS)
      return complete && status == platform::ERROR_NO_MORE_ITEMS;
    if (depth >= kMaxDepth) return false;
    if (!CopyTree(dst, name.data(), src, name.data(), depth + 1).complete) complete = false;
  }
}

RegistryCopyOutcome CopyTree(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                             const char* srcSubKey, int depth) {
  RegistryCopyOutcome outcome;
  HKEY src = nullptr;
  outcome.status = platform::RegOpenKeyExA(srcParent, srcSubKey, 0, platform::KEY_ALL_ACCESS, &src);
  if (outcome.status != platform::ERROR_SUCCESS) return outcome;
  HKEY dst = nullptr;
  DWORD disposition = 0;
  char noClass[] = "";
  if (platform::RegCreateKeyExA(dstParent, dstSubKey, 0, noClass, platform::REG_OPTION_NON_VOLATILE,
                                platform::KEY_ALL_ACCESS, nullptr, &dst,
                                &disposition) != platform::ERROR_SUCCESS) {
    outcome.status = platform::RegCloseKey(src);
    return outcome;
  }
  // An existing tree is never merged into.
  if (disposition == platform::REG_CREATED_NEW_KEY) {
    outcome.copied = true;
    const bool values = CopyValues(dst, src);
    const bool subkeys = CopySubkeys(dst, src, depth);
    outcome.complete = values && subkeys;
  }
  platform::RegCloseKey(dst);
  outcome.status = platform::RegCloseKey(src);
  return outcome;
}

bool DeleteTree(HKEY parent, const char* subKey, int depth) {
  HKEY key = nullptr;
  if (platform::RegOpenKeyExA(parent, subKey, 0, platform::KEY_ALL_ACCESS, &key) ==
      platform::ERROR_SUCCESS) {
    // Deleting the subkey at an index brings the next one there; one that
    // stays is stepped past, or the walk would ask for it for ever.
    std::vector<char> name(kNameBufferSize);
    DWORD index = 0;
    for (;;) {
      DWORD nameSize = kNameBufferSize;
      if (platform::RegEnumKeyExA(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr,
                                  nullptr) != platform::ERROR_SUCCESS) {
        break;
      }
      if (depth >= kMaxDepth || !DeleteTree(key, name.data(), depth + 1)) ++index;
    }
    platform::RegCloseKey(key);
  }
  const LONG status = DeleteOneKey(parent, subKey);
  return status == platform::ERROR_SUCCESS || status == platform::ERROR_FILE_NOT_FOUND;
}

}  // namespace

RegistryCopyOutcome CopyRegistryTreeReporting(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                                              const char* srcSubKey) {
  if (InsideSource(dstParent, dstSubKey, srcParent, srcSubKey)) {
    RegistryCopyOutcome refused;
    refused.status = platform::ERROR_INVALID_PARAMETER;
    return refused;
  }
  return CopyTree(dstParent, dstSubKey, srcParent, srcSubKey, 0);
}

LONG CopyRegistryTree(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                      const char* srcSubKey) {
  return CopyRegistryTreeReporting(dstParent, dstSubKey, srcParent, srcSubKey).status;
}

bool DeleteRegistryTreeReporting(HKEY parent, const char* subKey) {
  return DeleteTree(parent, subKey, 0);
}

void DeleteRegistryTree(HKEY parent, const char* subKey) {
  DeleteTree(parent, subKey, 0);
}

RegistryMoveOutcome MoveRegistryTreeReporting(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                                              const char* srcSubKey) {
  RegistryMoveOutcome outcome;
  outcome.copy = CopyRegistryTreeReporting(dstParent, dstSubKey, srcParent, srcSubKey);
  if (outcome.copy.complete) {
    outcome.sourceDeleted = DeleteTree(srcParent, srcSubKey, 0);
  } else if (outcome.copy.copied) {
    // The destination was made by this copy: taking it away leaves the
    // registry as it was, with the source whole.
    DeleteTree(dstParent, dstSubKey, 0);
  }
  return outcome;
}

void MoveRegistryTree(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                      const char* srcSubKey) {
  MoveRegistryTreeReporting(dstParent, dstSubKey, srcParent, srcSubKey);
}

RegistryKeyDeleter SetRegistryKeyDeleter(RegistryKeyDeleter next) {
  std::lock_guard<std::mutex> lock(deleter_mutex);
  RegistryKeyDeleter before = std::move(deleter);
  deleter = std::move(next);
  return before;
}

}  // namespace velnaro
