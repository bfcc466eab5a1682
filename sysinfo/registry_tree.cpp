// Registry trees: copy, delete and move, one key level per recursion.
#include "sysinfo/registry_tree.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/text.h"
#include "sysinfo/progress.h"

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

// The key names of a path, walked by character in the machine's code page
// (a double-byte character's second byte is never a '\\'); empty ones
// (doubled or outer backslashes) name nothing, as the registry reads them.
std::vector<std::string> Components(const char* path) {
  std::vector<std::string> parts;
  const std::string_view text = path != nullptr ? path : "";
  const platform::UINT codePage = platform::GetACP();
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t slash = platform::FindChar(text, '\\', from, codePage);
    const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
    if (end > from) parts.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

// The system's full name of a key, split into its key names.
bool ResolvedName(HKEY key, std::vector<std::u16string>& parts) {
  std::u16string name;
  if (!platform::RegistryKeyName(key, name)) return false;
  parts.clear();
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t slash = name.find(u'\\', from);
    if (slash == std::u16string::npos) slash = name.size();
    if (slash > from) parts.push_back(name.substr(from, slash - from));
    from = slash + 1;
  }
  return true;
}

// Whether the destination is the source or lies below it. The keys are
// compared as the system resolves them, so a destination reached through
// another root key (HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE's
// classes on Windows) is seen too: the deepest part of the destination that
// exists is opened and named, and the rest of its path added by name.
bool InsideSource(HKEY dstParent, const char* dstSubKey, HKEY srcParent, const char* srcSubKey) {
  const std::vector<std::string> dst = Components(dstSubKey);
  const std::vector<std::string> src = Components(srcSubKey);
  std::vector<std::u16string> srcName;
  std::vector<std::u16string> dstName;
  bool resolved = false;
  {
    platform::ScopedKey source;
    std::string srcPath;
    for (const std::string& part : src) srcPath += (srcPath.empty() ? "" : "\\") + part;
    if (source.Open(srcParent, srcPath.c_str()) == platform::ERROR_SUCCESS &&
        ResolvedName(source.get(), srcName)) {
      std::size_t existing = dst.size();
      for (;; --existing) {
        std::string dstPath;
        for (std::size_t i = 0; i < existing; ++i) dstPath += (i == 0 ? "" : "\\") + dst[i];
        platform::ScopedKey at;
        if (at.Open(dstParent, dstPath.c_str()) == platform::ERROR_SUCCESS &&
            ResolvedName(at.get(), dstName)) {
          for (std::size_t i = existing; i < dst.size(); ++i) {
            dstName.push_back(platform::ToWide(dst[i]));
          }
          resolved = true;
          break;
        }
        if (existing == 0) break;
      }
    }
  }
  if (!resolved) {
    // The source does not open: by their names under one parent key.
    if (dstParent != srcParent) return false;
    srcName.clear();
    dstName.clear();
    for (const std::string& part : src) srcName.push_back(platform::ToWide(part));
    for (const std::string& part : dst) dstName.push_back(platform::ToWide(part));
  }
  if (dstName.size() < srcName.size()) return false;
  for (std::size_t i = 0; i < srcName.size(); ++i) {
    if (!platform::EqualsNoCaseW(dstName[i], srcName[i])) return false;
  }
  return true;
}

// The values of `src` into `dst`, in the order enumerated, until the first
// that does not fit the buffers; true when every value went. A value the
// registry does not take sets `failure` and ends the copy.
bool CopyValues(HKEY dst, HKEY src, LONG& failure) {
  std::vector<char> name(kNameBufferSize);
  std::vector<platform::BYTE> data(kDataBufferSize);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = kNameBufferSize;
    DWORD dataSize = kDataBufferSize;
    DWORD type = 0;
    const LONG status = platform::RegEnumValueA(src, index, name.data(), &nameSize, nullptr, &type,
                                                data.data(), &dataSize);
    if (status != platform::ERROR_SUCCESS) return status == platform::ERROR_NO_MORE_ITEMS;
    const LONG set = platform::RegSetValueExA(dst, name.data(), 0, type, data.data(), dataSize);
    if (set != platform::ERROR_SUCCESS) {
      failure = set;
      return false;
    }
  }
}

RegistryCopyOutcome CopyTree(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                             const char* srcSubKey, int depth);

// The subtrees of `src` into `dst`; true when every one was copied whole.
bool CopySubkeys(HKEY dst, HKEY src, int depth, LONG& failure) {
  std::vector<char> name(kNameBufferSize);
  bool complete = true;
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = kNameBufferSize;
    const LONG status = platform::RegEnumKeyExA(src, index, name.data(), &nameSize, nullptr,
                                                nullptr, nullptr, nullptr);
    if (status != platform::ERROR_SUCCESS)
      return complete && status == platform::ERROR_NO_MORE_ITEMS;
    if (depth >= kMaxDepth) return false;
    const RegistryCopyOutcome sub = CopyTree(dst, name.data(), src, name.data(), depth + 1);
    if (sub.failure != platform::ERROR_SUCCESS) {
      failure = sub.failure;
      return false;
    }
    if (!sub.complete) complete = false;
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
  const LONG created =
      platform::RegCreateKeyExA(dstParent, dstSubKey, 0, noClass, platform::REG_OPTION_NON_VOLATILE,
                                platform::KEY_ALL_ACCESS, nullptr, &dst, &disposition);
  if (created != platform::ERROR_SUCCESS) {
    // Below the top a key that cannot be made fails the whole copy; at the
    // top it is told as a destination that could not be made.
    if (depth > 0) outcome.failure = created;
    outcome.createStatus = created;
    outcome.status = platform::RegCloseKey(src);
    return outcome;
  }
  // An existing tree is never merged into.
  if (disposition == platform::REG_CREATED_NEW_KEY) {
    outcome.copied = true;
    ReportProgress();
    const bool values = CopyValues(dst, src, outcome.failure);
    const bool subkeys =
        outcome.failure == platform::ERROR_SUCCESS && CopySubkeys(dst, src, depth, outcome.failure);
    outcome.complete = values && subkeys;
  }
  platform::RegCloseKey(dst);
  outcome.status = platform::RegCloseKey(src);
  return outcome;
}

bool DeleteTree(HKEY parent, const char* subKey, int depth, LONG& failure) {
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
      if (depth >= kMaxDepth || !DeleteTree(key, name.data(), depth + 1, failure)) ++index;
      // A registry that cannot be written ends the walk: nothing more can go.
      if (failure != platform::ERROR_SUCCESS) break;
    }
    platform::RegCloseKey(key);
  }
  if (failure != platform::ERROR_SUCCESS) return false;
  const LONG status = DeleteOneKey(parent, subKey);
  if (status == platform::ERROR_REGISTRY_IO_FAILED || status == platform::ERROR_REGISTRY_CORRUPT) {
    failure = status;
  }
  if (status == platform::ERROR_SUCCESS) ReportProgress();
  return status == platform::ERROR_SUCCESS || status == platform::ERROR_FILE_NOT_FOUND;
}

// Ends a transaction whose change failed: everything undone where the
// registry can undo it (on Linux); false where the system kept each change
// and the caller had to take back what it could.
bool Undo(platform::RegistryTransaction& transaction) {
  return transaction.Rollback() == platform::ERROR_SUCCESS;
}

// A copy inside an open transaction; what it made is taken away again when
// a write failed, so that nothing half made stays.
RegistryCopyOutcome CopyInside(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                               const char* srcSubKey) {
  if (InsideSource(dstParent, dstSubKey, srcParent, srcSubKey)) {
    RegistryCopyOutcome refused;
    refused.status = platform::ERROR_INVALID_PARAMETER;
    refused.intoItself = true;
    return refused;
  }
  RegistryCopyOutcome outcome = CopyTree(dstParent, dstSubKey, srcParent, srcSubKey, 0);
  if (outcome.failure != platform::ERROR_SUCCESS && outcome.copied) {
    LONG ignored = platform::ERROR_SUCCESS;
    DeleteTree(dstParent, dstSubKey, 0, ignored);
  }
  return outcome;
}

}  // namespace

RegistryCopyOutcome CopyRegistryTreeReporting(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                                              const char* srcSubKey) {
  platform::RegistryTransaction transaction;
  if (transaction.status() != platform::ERROR_SUCCESS) {
    RegistryCopyOutcome refused;
    refused.status = transaction.status();
    refused.failure = transaction.status();
    refused.undone = true;  // nothing was made
    return refused;
  }
  RegistryCopyOutcome outcome = CopyInside(dstParent, dstSubKey, srcParent, srcSubKey);
  if (outcome.failure != platform::ERROR_SUCCESS) {
    outcome.undone = Undo(transaction);
    outcome.copied = false;
    outcome.complete = false;
    return outcome;
  }
  const LONG written = transaction.Commit();
  if (written != platform::ERROR_SUCCESS) {
    outcome.failure = written;
    outcome.undone = true;
    outcome.copied = false;
    outcome.complete = false;
  }
  return outcome;
}

LONG CopyRegistryTree(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                      const char* srcSubKey) {
  return CopyRegistryTreeReporting(dstParent, dstSubKey, srcParent, srcSubKey).status;
}

RegistryDeleteOutcome DeleteRegistryTreeOutcome(HKEY parent, const char* subKey) {
  RegistryDeleteOutcome outcome;
  platform::RegistryTransaction transaction;
  if (transaction.status() != platform::ERROR_SUCCESS) {
    outcome.failure = transaction.status();
    outcome.undone = true;  // nothing was deleted
    return outcome;
  }
  outcome.gone = DeleteTree(parent, subKey, 0, outcome.failure);
  if (outcome.failure != platform::ERROR_SUCCESS) {
    outcome.gone = false;
    outcome.undone = Undo(transaction);
    return outcome;
  }
  const LONG written = transaction.Commit();
  if (written != platform::ERROR_SUCCESS) {
    outcome.failure = written;
    outcome.gone = false;
    outcome.undone = true;
  }
  return outcome;
}

bool DeleteRegistryTreeReporting(HKEY parent, const char* subKey) {
  return DeleteRegistryTreeOutcome(parent, subKey).gone;
}

void DeleteRegistryTree(HKEY parent, const char* subKey) {
  DeleteRegistryTreeOutcome(parent, subKey);
}

RegistryMoveOutcome MoveRegistryTreeReporting(HKEY dstParent, const char* dstSubKey, HKEY srcParent,
                                              const char* srcSubKey) {
  RegistryMoveOutcome outcome;
  platform::RegistryTransaction transaction;
  if (transaction.status() != platform::ERROR_SUCCESS) {
    outcome.copy.status = transaction.status();
    outcome.copy.failure = transaction.status();
    outcome.copy.undone = true;  // nothing was made
    return outcome;
  }
  outcome.copy = CopyInside(dstParent, dstSubKey, srcParent, srcSubKey);
  RegistryCopyOutcome& copy = outcome.copy;
  if (copy.failure != platform::ERROR_SUCCESS) {
    copy.undone = Undo(transaction);
    copy.copied = false;
    copy.complete = false;
    return outcome;
  }
  if (!copy.complete) {
    // The destination was made by this copy: taking it away leaves the
    // registry as it was, with the source whole.
    if (copy.copied) {
      LONG ignored = platform::ERROR_SUCCESS;
      DeleteTree(dstParent, dstSubKey, 0, ignored);
    }
    Undo(transaction);
    return outcome;
  }
  LONG failure = platform::ERROR_SUCCESS;
  outcome.sourceDeleted = DeleteTree(srcParent, srcSubKey, 0, failure);
  if (!outcome.sourceDeleted || failure != platform::ERROR_SUCCESS) {
    // Where the registry undoes the whole change, nothing was moved; where
    // the system kept what was deleted, the copy stays, so nothing is lost.
    outcome.sourceDeleted = false;
    if (failure != platform::ERROR_SUCCESS) copy.failure = failure;
    copy.undone = Undo(transaction);
    if (copy.undone) {
      copy.copied = false;
      copy.complete = false;
    }
    return outcome;
  }
  const LONG written = transaction.Commit();
  if (written != platform::ERROR_SUCCESS) {
    copy.failure = written;
    copy.undone = true;
    copy.copied = false;
    copy.complete = false;
    outcome.sourceDeleted = false;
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
