// The registry calls over the machine's registry (registry_store.h): open
// keys are handles that name a place in the tree, so they stay valid while
// the file is read again, and find out when their key has gone. The tree
// holds names and texts in UTF-16, as the system does; these ANSI calls
// convert at their boundary with the machine's code page.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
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

constexpr DWORD kMaxNameLength = 16383;   // the system's limit for value names
constexpr DWORD kMaxKeyNameLength = 255;  // and for each key name of a path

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
  std::vector<std::u16string> path;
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

std::u16string Wide(const char* text) {
  return text == nullptr ? std::u16string() : ToWide(text, Store().codePage());
}

std::string Narrow(std::u16string_view text) {
  return FromWide(text, Store().codePage());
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
// HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes, as
// Windows keeps it: its handle, and every key opened through it, stands for
// that key (under the names the tree gives it, so that a key has one name
// whichever way it was reached).
bool PlaceOf(HKEY key, OpenKey& out) {
  const int root = RootOfHandle(key);
  if (root == regtext::kClassesRoot) {
    out = OpenKey{regtext::kLocalMachine, {}, KEY_ALL_ACCESS};
    const Key* at = &Store().registry().roots[regtext::kLocalMachine];
    for (std::u16string_view part : regtext::kClassesPath) {
      at = at != nullptr ? at->Child(part) : nullptr;
      out.path.emplace_back(at != nullptr ? std::u16string_view(at->name) : part);
    }
    return true;
  }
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
  for (const std::u16string& part : place.path) {
    key = key->Child(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Whether the file can hold `name`: a line break would end its line and
// leave a file that no longer parses.
bool Storable(std::u16string_view name) {
  return name.find_first_of(u"\r\n") == std::u16string_view::npos;
}

// Splits a subkey path at its backslashes, character by character (on its
// UTF-16 form, so a double-byte character's second byte is never one). A
// path that starts with one is refused as the system refuses it
// (ERROR_BAD_PATHNAME); a part longer than the system allows, or one the
// file cannot hold, is ERROR_INVALID_PARAMETER.
LONG SplitSubKey(const char* subKey, std::vector<std::u16string>& parts) {
  if (subKey == nullptr) return ERROR_SUCCESS;
  const std::u16string path = Wide(subKey);
  if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
  std::u16string_view rest = path;
  while (!rest.empty()) {
    std::size_t slash = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, slash);
    if (part.size() > kMaxKeyNameLength || !Storable(part)) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return ERROR_SUCCESS;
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

// The change of a call made on the store, flushed when no key is open (no
// later close would flush it).
LONG Change(const std::function<LONG(bool& changed)>& change) {
  const LONG result = Store().Modify(change);
  const LONG flushed = Store().FlushIfIdle(handles.open.size());
  return result != ERROR_SUCCESS ? result : flushed;
}

// Copies `bytes` out as the A calls do: `capacity` is what the caller's
// buffer holds (read before anything is written, since a caller may pass
// one variable for the type and the size).
bool CopyOut(const std::string& bytes, BYTE* data, DWORD capacity, DWORD* size, LONG& result) {
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (data != nullptr) {
    if (capacity < needed) {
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
  // No key at all is no handle; the result is left as it was.
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  // Opening below a key needs no right on it, as on Windows.
  LONG status = Resolve(key, 0, place, found);
  if (status != ERROR_SUCCESS) {
    *result = nullptr;
    return status;
  }
  // HKEY_CLASSES_ROOT opened with no subkey is the predefined key itself.
  if (key == HKEY_CLASSES_ROOT && (subKey == nullptr || *subKey == '\0')) {
    *result = key;
    return ERROR_SUCCESS;
  }
  *result = nullptr;
  std::vector<std::u16string> parts;
  status = SplitSubKey(subKey, parts);
  if (status != ERROR_SUCCESS) return status;
  for (const std::u16string& part : parts) {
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
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  // Creating below a key needs no right on it: the system checks the
  // rights of the new key only.
  const LONG status = Resolve(key, 0, place, found);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> parts;
  const LONG split = SplitSubKey(subKey, parts);
  if (split != ERROR_SUCCESS) return split;
  const bool makeVolatile = (options & REG_OPTION_VOLATILE) != 0;
  // An existing key is only opened: nothing is written, so this works on the
  // read-only default machine too.
  OpenKey target = place;
  Key* existing = found;
  for (const std::u16string& part : parts) {
    existing = existing != nullptr ? existing->Child(part) : nullptr;
    target.path.push_back(existing != nullptr ? existing->name : part);
  }
  // Whether the key itself is new: told by the change made on the file as
  // it is under its lock, since another process may have made it meanwhile.
  bool createdKey = false;
  if (existing == nullptr) {
    if (target.path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    const LONG created = Change([&](bool& changed) -> LONG {
      Key* at = Find(place);
      if (at == nullptr) return ERROR_KEY_DELETED;
      // Every key made below a volatile one is volatile too, as the
      // system requires.
      Key* last = at;
      for (const std::u16string& part : parts) {
        last = last->Child(part);
        if (last == nullptr) break;
        at = last;
      }
      if (last == nullptr && at->isVolatile && !makeVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
      at = Find(place);
      target.path = place.path;
      for (const std::u16string& part : parts) {
        createdKey = at->Child(part) == nullptr;
        if (createdKey) changed = true;
        at = &at->AddChild(part);
        if (createdKey && makeVolatile) at->isVolatile = true;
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
  // Read before the type is written: the two may be one variable.
  const DWORD capacity = size != nullptr ? *size : 0;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  const Value* value = found->FindValue(Wide(valueName));
  if (value == nullptr) {
    if (size != nullptr) *size = 0;
    return ERROR_FILE_NOT_FOUND;
  }
  if (type != nullptr) *type = value->type;
  if (size != nullptr) {
    const std::string bytes = regtext::AnsiFromStored(value->type, value->data, Store().codePage());
    if (!CopyOut(bytes, data, capacity, size, result)) return result;
  }
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
  if (data == nullptr && size != 0) return ERROR_NOACCESS;
  auto lock = Store().Lock();
  Store().Refresh();
  const std::u16string name = Wide(valueName);
  if (name.size() > kMaxNameLength || !Storable(name)) return ERROR_INVALID_PARAMETER;
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_SET_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  const std::string bytes = regtext::StoredFromAnsi(
      type, std::string_view(reinterpret_cast<const char*>(data), size), Store().codePage());
  return Change([&](bool& changed) -> LONG {
    Key* at = Find(place);
    if (at == nullptr) return ERROR_KEY_DELETED;
    Value* value = at->FindValue(name);
    if (value == nullptr) {
      Value added;
      added.name = name;
      added.type = type;
      added.data = bytes;
      at->values.push_back(std::move(added));
    } else {
      value->type = type;
      value->data = bytes;
      value->changed = true;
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
  const DWORD capacity = dataSize != nullptr ? *dataSize : 0;
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = found->values[index];
  const std::string valueName = Narrow(value.name);
  if (*nameSize < valueName.size() + 1) return ERROR_MORE_DATA;
  // Data that does not fit is told by its type and the size it needs, as
  // the system tells it, and nothing is copied.
  const std::string bytes = regtext::AnsiFromStored(value.type, value.data, Store().codePage());
  if (type != nullptr) *type = value.type;
  if (dataSize != nullptr && !CopyOut(bytes, data, capacity, dataSize, result)) return result;
  std::memcpy(name, valueName.c_str(), valueName.size() + 1);
  *nameSize = static_cast<DWORD>(valueName.size());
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
  const std::string child = Narrow(found->keys[index]->name);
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
  // As the system tells them: names in UTF-16 units, data as held.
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
  auto lock = Store().Lock();
  Store().Refresh();
  const std::u16string name = Wide(valueName);
  OpenKey place;
  Key* found = nullptr;
  LONG result = Resolve(key, KEY_SET_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (found->FindValue(name) == nullptr) return ERROR_FILE_NOT_FOUND;
  return Change([&](bool& changed) -> LONG {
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
  std::vector<std::u16string> parts;
  result = SplitSubKey(subKey, parts);
  if (result != ERROR_SUCCESS) return result;
  OpenKey target = place;
  target.path.insert(target.path.end(), parts.begin(), parts.end());
  // A predefined key stays, HKEY_CLASSES_ROOT's key too.
  if (target.path.empty() || (parts.empty() && RootOfHandle(key) >= 0)) {
    return ERROR_ACCESS_DENIED;
  }
  Key* victim = Find(target);
  if (victim == nullptr) return ERROR_FILE_NOT_FOUND;
  if (!victim->keys.empty()) return ERROR_ACCESS_DENIED;
  return Change([&](bool& changed) -> LONG {
    OpenKey parentPlace = target;
    parentPlace.path.pop_back();
    Key* parent = Find(parentPlace);
    Key* gone = parent != nullptr ? parent->Child(target.path.back()) : nullptr;
    if (gone == nullptr) return ERROR_FILE_NOT_FOUND;
    if (!gone->keys.empty()) return ERROR_ACCESS_DENIED;
    parent->RemoveChild(target.path.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY key) {
  auto lock = Store().Lock();
  OpenKey place;
  if (!PlaceOf(key, place)) return ERROR_INVALID_HANDLE;
  return Store().Flush();
}

LONG RegCloseKey(HKEY key) {
  if (RootOfHandle(key) >= 0) return ERROR_SUCCESS;
  auto lock = Store().Lock();
  if (handles.open.erase(reinterpret_cast<std::uintptr_t>(key)) == 0) return ERROR_INVALID_HANDLE;
  // The last key closed: what it changed is written now. A failure is
  // kept for RegistryWriteError; the close itself is done.
  Store().FlushIfIdle(handles.open.size());
  return ERROR_SUCCESS;
}

std::string RegistryLoadError() {
  auto lock = Store().Lock();
  Store().Refresh();
  return Store().ok() ? std::string() : Store().error();
}

std::string RegistryWriteError() {
  auto lock = Store().Lock();
  return Store().writeError();
}

LONG BeginRegistryTransaction() {
  auto lock = Store().Lock();
  return Store().Begin();
}

LONG EndRegistryTransaction(bool commit) {
  auto lock = Store().Lock();
  return Store().End(commit);
}

bool RegistryKeyName(HKEY key, std::u16string& name) {
  auto lock = Store().Lock();
  Store().Refresh();
  OpenKey place;
  Key* found = nullptr;
  if (Resolve(key, 0, place, found) != ERROR_SUCCESS) return false;
  // Named by the root it lies in: a key reached through HKEY_CLASSES_ROOT
  // is named as the key of HKEY_LOCAL_MACHINE it is.
  const char* root = regtext::kRootKeyNames[place.root].name;
  name.assign(root, root + std::strlen(root));
  for (const std::u16string& part : place.path) {
    name += u'\\';
    name += part;
  }
  return true;
}

}  // namespace platform
