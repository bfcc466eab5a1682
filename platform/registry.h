// The registry. On Linux the whole registry of the machine is the prefix's
// registry.reg, read afresh when it changes and written back atomically; on
// Windows it is the system's own registry, each call the system's.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

inline HKEY const HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));
inline HKEY const HKEY_CURRENT_CONFIG =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000005u));

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_NOTIFY = 0x0010;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Every function returns a Windows error code (ERROR_SUCCESS, 0, when it
// worked); none of them sets the last error. Key paths are matched without
// regard to case. What follows up to the list of differences holds for the
// Linux backend; Windows answers the same way where it is not listed there.
// A registry.reg that does not parse makes every call fail
// with ERROR_REGISTRY_CORRUPT, and RegistryLoadError() then says which file
// and line is wrong; such a file is never written back. A write that cannot
// reach the disk gives ERROR_REGISTRY_IO_FAILED and changes nothing. Keys
// nest at most 512 levels below their root key, as on the system: a file
// with a deeper key does not parse, and creating one is refused with
// ERROR_INVALID_PARAMETER.
// A handle may do what it was opened for: reading values needs
// KEY_QUERY_VALUE, writing them KEY_SET_VALUE, creating subkeys
// KEY_CREATE_SUB_KEY, enumerating them KEY_ENUMERATE_SUB_KEYS, else
// ERROR_ACCESS_DENIED. A handle whose key was deleted (here or by another
// process) gives ERROR_KEY_DELETED. A value name the file holds twice in one
// key is kept twice and enumerated twice; the calls by name take the first.
// The five predefined keys are separate trees (HKEY_CLASSES_ROOT is not
// merged from the others). In a file of version 5.00 the hex(1), hex(2) and
// hex(7) forms hold UTF-16LE text, as regedit writes them (an odd number of
// bytes is taken as 8-bit text); in a REGEDIT4 file they hold 8-bit text.
// Key and value names with a line break cannot be stored in the file and are
// refused with ERROR_INVALID_PARAMETER.
//
// Where Windows differs: there is no file, so RegistryLoadError() is always
// empty and nothing is read-only but what the system's security refuses; a
// key holds a value name once (a second write replaces it); values are
// enumerated in the system's order (real Windows: as they were created;
// Wine: by name) and subkeys by name; RegQueryInfoKeyA tells the longest
// data as the system holds it, a text's in UTF-16 (up to twice what the A
// calls give); after ERROR_MORE_DATA the buffer's bytes are undefined; the
// last write time is the key's real one; line breaks in names are taken;
// and Wine lets a handle without KEY_CREATE_SUB_KEY create subkeys.

/// Opens `subKey` below `key` (null or "" opens `key` again).
/// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD desired, HKEY* result);

/// Opens `subKey`, creating it and its missing parents. `disposition`, when
/// given, receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
/// ERROR_ACCESS_DENIED when a key would have to be created and the prefix is
/// read-only (the embedded default); an existing key is opened there too.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     DWORD desired, void* security, HKEY* result, DWORD* disposition);

/// Reads a value (null or "" name: the key's default value). With `data`
/// null only the size is told. ERROR_FILE_NOT_FOUND when it does not exist;
/// ERROR_MORE_DATA when `*size` is too small (`*size` then holds the size
/// needed and nothing is copied). Texts are given with their NUL.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);

/// Writes a value; the file is written back before the call returns.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);

/// Enumerates values in the order of the file (on Windows the system's
/// order). `*nameSize` is the capacity
/// of `name` in characters (with its NUL) and receives the length without NUL;
/// `*dataSize` likewise in bytes. ERROR_NO_MORE_ITEMS past the last;
/// ERROR_MORE_DATA when the name or the data does not fit.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize);

/// Enumerates the direct subkeys, in the order of the file (on Windows by
/// name). ERROR_NO_MORE_ITEMS past the last; ERROR_MORE_DATA when the name
/// does not fit. `lastWriteTime` (a FILETIME, 8 bytes) is written with zero
/// (on Windows with the key's last write time).
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* classSize, void* lastWriteTime);

/// Counts of subkeys and values and the longest names and data; any output
/// may be null.
LONG RegQueryInfoKeyA(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength);

/// Deletes a value. ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteValueA(HKEY key, const char* valueName);

/// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as the
/// system answers). ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteKeyA(HKEY key, const char* subKey);

/// Closes a key opened by RegOpenKeyExA or RegCreateKeyExA. Closing a
/// predefined key is harmless.
LONG RegCloseKey(HKEY key);

/// Empty when the registry loaded; otherwise "FILE:LINE: what is wrong".
/// Always empty on Windows, whose registry is no file of the layer's.
std::string RegistryLoadError();

/// A key closed when the object goes.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() { reset(); }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  /// RegOpenKeyExA into this object; the error code of the open.
  LONG Open(HKEY parent, const char* subKey, DWORD desired = KEY_READ) {
    reset();
    return RegOpenKeyExA(parent, subKey, 0, desired, &key_);
  }
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  HKEY* out() {
    reset();
    return &key_;
  }
  void reset() {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace platform
