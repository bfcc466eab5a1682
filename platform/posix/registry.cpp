// The registry calls over the machine's registry (registry_store.h): open
// keys are handles that name a place in the tree, so they stay valid while
// the file is read again, and find out when their key has gone.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/posix/internal.h"
#include "platform/posix/registry_store.h"
#include "platform/registry_text.h"

namespace platform {

using namespace posix;
using regtext::Key;
using regtext::kMaxKeyDepth;
using regtext::Value;

namespace {

constexpr DWORD kMaxNameLength = 16383;  // the system's limit for key and value names

constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kGenericAll = 0x10000000u;
constexpr DWORD kMaximumAllowed = 0x02000000u;

// The predefined keys' handles, in the order of the tree's roots.
HKEY const kRootHandles[regtext::kRootKeyCount] = {
    HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG,
};

int RootOfHandle(HKEY key) {
  for (int i = 0; i < regtext::kRootKeyCount; ++i) {
    if (kRootHandles[i] == key) return i;
  }
  return -1;
}

// An open key: its place, not a pointer, since the tree is rebuilt whenever
// the file changes.
struct OpenKey {
  int root = 0;
  std::vector<std::string> path;
  DWORD access = 0;
};

// The open handles; guarded by the store's lock.
struct Handles {
  std::unordered_map<std::uintptr_t, OpenKey> open;
  std::uintptr_t next = 0x200;
};
Handles handles;

RegistryStore& Store() {
  return RegistryStore::Instance();
}

// What a handle may do.
DWORD Rights(DWORD desired) {
  DWORD rights = desired;
  if (desired & kGenericRead) rights |= KEY_READ;
  if (desired & kGenericWrite) rights |= KEY_WRITE;
  if (desired & (kGenericAll | kMaximumAllowed)) rights |= KEY_ALL_ACCESS;
  return rights;
}

// The place a handle stands for; false for a handle that is not open.
bool PlaceOf(HKEY key, OpenKey& out) {
  const int root = RootOfHandle(key);
  if (root >= 0) {
    out = OpenKey{root, {}, KEY_ALL_ACCESS};
    return true;
  }
  auto it = handles.open.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == handles.open.end()) return false;
  out = it->second;
  return true;
}

Key* Find(const OpenKey& place) {
  Key* key = &Store().registry().roots[place.root];
  for (const std::string& part : place.path) {
    key = key->Child(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Whether the file can hold `name`: a line break would end its line and
// leave a file that no longer parses.
bool Storable(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

// Splits a subkey path at its backslashes; a part longer than the system
// allows, or one the file cannot hold, is refused.
bool SplitSubKey(const char* subKey, std::vector<std::string>& parts) {
  if (subKey == nullptr) return true;
  std::string_view rest = subKey;
  while (!rest.empty()) {
    std::size_t slash = rest.find('\\');
    std::string_view part = rest.substr(0, slash);
    if (part.size() > 255 || !Storable(part)) return false;
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

HKEY NewHandle(OpenKey place) {
  std::uintptr_t value;
  do {
    value = handles.next;
    handles.next += 4;
    if (handles.next >= 0x7FFFFFF0u) handles.next = 0x200;
  } while (handles.open.count(value) != 0);
  handles.open.emplace(value, std::move(place));
  return reinterpret_cast<HKEY>(value);
}

// The key behind an open handle, with the rights it needs. The store's lock
// held and the tree fresh.
LONG Resolve(HKEY key, DWORD needed, OpenKey& place, Key*& found) {
  if (!PlaceOf(key, place)) return ERROR_INVALID_HANDLE;
  if (!Store().ok()) return ERROR_REGISTRY_CORRUPT;
  if ((place.access & needed) != needed) return ERROR_ACCESS_DENIED;
  found = Find(place);
  return found == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

bool CopyOut(const std::string& bytes, BYTE* data, DWORD* size, LONG& result) {
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      result = ERROR_MORE_DATA;
      return false;
    }
    std::memcpy(data, bytes.data(), needed);
  }
  *size = needed;
  return true;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD desired, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  // Opening below a key needs no right on it, as on Windows.
  const LONG status = Resolve(key, 0, place, found);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  for (const std::string& part : parts) {
    found = found->Child(part);
    if (found == nullptr) return ERROR_FILE_NOT_FOUND;
    place.path.push_back(found->name);
  }
  place.access = Rights(desired);
  *result = NewHandle(std::move(place));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     DWORD desired, void* security, HKEY* result, DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  // Opening below a key needs no right on it, as on Windows.
  const LONG status = Resolve(key, 0, place, found);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  // An existing key is only opened: nothing is written, so this works on the
  // read-only default machine too.
  OpenKey target = place;
  Key* existing = found;
  for (const std::string& part : parts) {
    existing = existing != nullptr ? existing->Child(part) : nullptr;
    target.path.push_back(existing != nullptr ? existing->name : part);
  }
  // Whether the key itself is new: told by the change made on the file as
  // it is under its lock, since another process may have made it meanwhile.
  bool createdKey = false;
  if (existing == nullptr) {
    if ((place.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // The file could not be read again.
    if (target.path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    const LONG created = Store().Modify([&](bool& changed) -> LONG {
      Key* at = Find(place);
      if (at == nullptr) return ERROR_KEY_DELETED;
      target.path = place.path;
      for (const std::string& part : parts) {
        createdKey = at->Child(part) == nullptr;
        if (createdKey) changed = true;
        at = &at->AddChild(part);
        target.path.push_back(at->name);
      }
      return ERROR_SUCCESS;
    });
    if (created != ERROR_SUCCESS) return created;
  }
  if (disposition != nullptr) {
    *disposition = createdKey ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  target.access = Rights(desired);
  *result = NewHandle(std::move(target));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  const Value* value = found->FindValue(valueName != nullptr ? valueName : "");
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  if (size != nullptr && !CopyOut(value->data, data, size, result)) return result;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
  if (data == nullptr && size != 0) return ERROR_NOACCESS;
  const std::string name = valueName != nullptr ? valueName : "";
  if (name.size() > kMaxNameLength || !Storable(name)) return ERROR_INVALID_PARAMETER;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_SET_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  return Store().Modify([&](bool& changed) -> LONG {
    Key* at = Find(place);
    if (at == nullptr) return ERROR_KEY_DELETED;
    Value* value = at->FindValue(name);
    if (value == nullptr) {
      at->values.push_back(Value{name, type, bytes});
    } else {
      value->type = type;
      value->data = bytes;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize) {
  if (name == nullptr || nameSize == nullptr || (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = found->values[index];
  if (*nameSize < value.name.size() + 1) return ERROR_MORE_DATA;
  if (dataSize != nullptr && !CopyOut(value.data, data, dataSize, result)) return result;
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameSize = static_cast<DWORD>(value.name.size());
  if (type != nullptr) *type = value.type;
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* classSize, void* lastWriteTime) {
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_ENUMERATE_SUB_KEYS, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (index >= found->keys.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& child = found->keys[index]->name;
  if (*nameSize < child.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, child.c_str(), child.size() + 1);
  *nameSize = static_cast<DWORD>(child.size());
  // Keys of this registry have no class.
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
  if (classSize != nullptr) *classSize = 0;
  if (lastWriteTime != nullptr) std::memset(lastWriteTime, 0, 8);
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength) {
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  DWORD longestKey = 0;
  DWORD longestName = 0;
  DWORD longestData = 0;
  for (const auto& k : found->keys) {
    longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(k->name.size()));
  }
  for (const Value& v : found->values) {
    longestName = std::max<DWORD>(longestName, static_cast<DWORD>(v.name.size()));
    longestData = std::max<DWORD>(longestData, static_cast<DWORD>(v.data.size()));
  }
  if (subKeys != nullptr) *subKeys = static_cast<DWORD>(found->keys.size());
  if (maxSubKeyLength != nullptr) *maxSubKeyLength = longestKey;
  if (values != nullptr) *values = static_cast<DWORD>(found->values.size());
  if (maxValueNameLength != nullptr) *maxValueNameLength = longestName;
  if (maxValueLength != nullptr) *maxValueLength = longestData;
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  const std::string name = valueName != nullptr ? valueName : "";
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_SET_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (found->FindValue(name) == nullptr) return ERROR_FILE_NOT_FOUND;
  return Store().Modify([&](bool& changed) -> LONG {
    Key* at = Find(place);
    if (at == nullptr) return ERROR_KEY_DELETED;
    if (!at->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;  // another process took it away
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, 0, place, found);
  if (result != ERROR_SUCCESS) return result;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  OpenKey target = place;
  target.path.insert(target.path.end(), parts.begin(), parts.end());
  if (target.path.empty()) return ERROR_ACCESS_DENIED;  // a predefined key stays
  Key* victim = Find(target);
  if (victim == nullptr) return ERROR_FILE_NOT_FOUND;
  if (!victim->keys.empty()) return ERROR_ACCESS_DENIED;
  return Store().Modify([&](bool& changed) -> LONG {
    OpenKey parentPlace = target;
    parentPlace.path.pop_back();
    Key* parent = Find(parentPlace);
    if (parent == nullptr) return ERROR_FILE_NOT_FOUND;
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
      if (!EqualsNoCase((*it)->name, target.path.back())) continue;
      if (!(*it)->keys.empty()) return ERROR_ACCESS_DENIED;
      parent->keys.erase(it);
      changed = true;
      return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LONG RegCloseKey(HKEY key) {
  if (RootOfHandle(key) >= 0) return ERROR_SUCCESS;
  auto lock = Store().Lock();
  return handles.open.erase(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}

std::string RegistryLoadError() {
  auto lock = Store().Lock();
  Store().Refresh();
  return Store().ok() ? std::string() : Store().error();
}

}  // namespace platform
