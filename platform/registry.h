// The registry. On Linux the whole registry of the machine is the prefix's
// registry.reg, read afresh when it changes, held as Unicode, and written
// back atomically and lazily; on Windows it is the system's own registry,
// each call the system's.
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
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Every function returns a Windows error code (ERROR_SUCCESS, 0, when it
// worked); none of them sets the last error. Names are held in UTF-16, as
// the system holds them: these ANSI calls convert names and texts from and
// to the machine's code page, walk key paths by character (a double-byte
// character's second byte is never a '\') and match names without regard
// to case by the system's upper-case table. What follows up to the list of
// differences holds for the Linux backend; Windows answers the same way
// where it is not listed there.
//
// The file. A registry.reg that does not parse makes every call fail with
// ERROR_REGISTRY_CORRUPT, and RegistryLoadError() then says which file and
// line is wrong; such a file is never written back. A write changes only
// the lines of the keys and values it touched: every other line (comments
// and blank lines too) stays byte for byte. A registry.reg that is a
// symbolic link is written through, the link kept. Keys nest at most 512
// levels below their root key, as on the system: a file with a deeper key
// does not parse, and creating one is refused with ERROR_INVALID_PARAMETER.
// In a file of version 5.00 the hex(1), hex(2) and hex(7) forms hold
// UTF-16LE text, as regedit writes them (an odd number of bytes is taken as
// 8-bit text); in a REGEDIT4 file they hold 8-bit text. Key and value names
// with a line break cannot be stored in the file and are refused with
// ERROR_INVALID_PARAMETER.
//
// When changes reach the disk. As the system's own registry, changes are
// written lazily: a change is seen by this process at once, and written to
// the file (a temporary file flushed to the disk, then renamed over it, so a
// reader never sees half a file) at RegFlushKey, when the last open key is
// closed, at the end of a call made with no key open, at the end of a
// transaction (BeginRegistryTransaction) and when the process exits. Other
// processes see it from then on. What a crash loses: the changes made since
// the last of those points, never more; every change a call returned before
// a flush that returned ERROR_SUCCESS is kept, and the file is always whole,
// the old one or the new one. A flush that cannot reach the disk gives
// ERROR_REGISTRY_IO_FAILED (RegistryWriteError() says why), leaves the file
// as it was and drops the changes it held, which are then not seen either.
// A process holds the file lock from its first change until it is written,
// so other writing processes wait for it, for at most VELNARO_REGISTRY_WAIT
// seconds (10 when unset); past that their write fails with
// ERROR_REGISTRY_IO_FAILED and RegistryWriteError() names the lock file and
// the process holding it.
//
// Handles. A handle may do what it was opened for: reading values needs
// KEY_QUERY_VALUE, writing them KEY_SET_VALUE, enumerating subkeys
// KEY_ENUMERATE_SUB_KEYS, else ERROR_ACCESS_DENIED; creating or opening a
// subkey needs no right on the parent (the system checks the new key's
// rights only). A handle whose key was deleted (here or by another process)
// gives ERROR_KEY_DELETED. A value name the file holds twice in one key is
// kept twice and enumerated twice; the calls by name take the first.
// HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes, as on
// Windows: what it shows and what is written through it are that key's
// (sections of the file under HKEY_CLASSES_ROOT are read into it and kept
// as they are; keys made either way are written under
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes). That key always exists, as on
// Windows: a file without it has it empty, and gets its section only when
// something is written there. The other predefined keys are separate
// trees. A key created with REG_OPTION_VOLATILE lives in this
// process's memory only and is never written to the file; a key below a
// volatile one must be volatile too (ERROR_CHILD_MUST_BE_VOLATILE).
//
// Where Windows differs: there is no file, so RegistryLoadError() is always
// empty, changes are the system's to write, volatile keys are seen by every
// process until the system restarts, and nothing is read-only but what the
// system's security refuses; a key holds a value name once (a second write
// replaces it); values are enumerated in the system's order (real Windows:
// as they were created; Wine: by name) and subkeys by name; after
// ERROR_MORE_DATA the buffer's bytes are undefined; the last write time is
// the key's real one; line breaks in names are taken; HKEY_CLASSES_ROOT is
// on real Windows a merged view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes and
// the user's classes (Wine shows HKEY_LOCAL_MACHINE's key alone, as Linux).

/// Opens `subKey` below `key` (null or "" opens `key` again; for
/// HKEY_CLASSES_ROOT that gives HKEY_CLASSES_ROOT itself).
/// ERROR_FILE_NOT_FOUND when the key does not exist (`*result` then null),
/// ERROR_BAD_PATHNAME for a path that starts with '\',
/// ERROR_INVALID_HANDLE for a null or closed `key` (`*result` left as it was
/// for a null one).
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, DWORD desired, HKEY* result);

/// Opens `subKey`, creating it and its missing parents (`options`
/// REG_OPTION_VOLATILE: volatile ones). `disposition`, when given, receives
/// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. ERROR_BAD_PATHNAME for a
/// path that starts with '\'; ERROR_CHILD_MUST_BE_VOLATILE for a key that is
/// not volatile below a volatile one; ERROR_ACCESS_DENIED when a key would
/// have to be created and the prefix is read-only (the embedded default); an
/// existing key is opened there too.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                     DWORD desired, void* security, HKEY* result, DWORD* disposition);

/// Reads a value (null or "" name: the key's default value). With `data`
/// null only the size is told. `type` and `size` may be one variable.
/// ERROR_FILE_NOT_FOUND when it does not exist (`*size` then 0);
/// ERROR_MORE_DATA when `*size` is too small (`*size` then holds the size
/// needed and nothing is copied). Texts are given with their NUL, in the
/// machine's code page.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);

/// Writes a value (texts converted from the machine's code page to
/// UTF-16). On Linux it reaches the file at the next flush (see above).
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);

/// Enumerates values in the order of the file (on Windows the system's
/// order). `*nameSize` is the capacity
/// of `name` in characters (with its NUL) and receives the length without NUL;
/// `*dataSize` likewise in bytes. ERROR_NO_MORE_ITEMS past the last;
/// ERROR_MORE_DATA when the name or the data does not fit; for the data,
/// `*type` and `*dataSize` then tell its type and the size it needs.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* dataSize);

/// Enumerates the direct subkeys, in the order of the file (on Windows by
/// name). ERROR_NO_MORE_ITEMS past the last; ERROR_MORE_DATA when the name
/// does not fit. `lastWriteTime` (a FILETIME, 8 bytes) is written with zero
/// (on Windows with the key's last write time).
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* classSize, void* lastWriteTime);

/// Counts of subkeys and values, the longest names in UTF-16 units and the
/// longest data as the registry holds it (a text's in UTF-16, up to twice
/// what the A calls give); any output may be null.
LONG RegQueryInfoKeyA(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength);

/// Deletes a value. ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteValueA(HKEY key, const char* valueName);

/// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as the
/// system answers). ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteKeyA(HKEY key, const char* subKey);

/// Writes the registry's changes to the disk (on Linux all of them, see
/// above; inside a transaction they wait for its end).
/// ERROR_REGISTRY_IO_FAILED when they cannot be written (RegistryWriteError()
/// says why); ERROR_INVALID_HANDLE for a key that is not open.
LONG RegFlushKey(HKEY key);

/// Closes a key opened by RegOpenKeyExA or RegCreateKeyExA. Closing a
/// predefined key is harmless. Closing the last open key flushes (a flush
/// that fails is told by RegistryWriteError()).
LONG RegCloseKey(HKEY key);

/// Empty when the registry loaded; otherwise "FILE:LINE: what is wrong".
/// Always empty on Windows, whose registry is no file of the layer's.
std::string RegistryLoadError();

/// Empty when the last write reached the registry; otherwise "FILE: why"
/// (the disk is full, the file would grow past its limit, the lock is held
/// by another process past the wait). On Windows only the wait for another
/// writer of this program is told.
std::string RegistryWriteError();

/// Opens a transaction: the registry changes this process makes until its
/// end are one change, all or nothing, and no other writer of the registry
/// (on Windows: of this program) changes it meanwhile. Transactions nest; the
/// outermost decides. ERROR_ACCESS_DENIED in the read-only default prefix;
/// ERROR_REGISTRY_IO_FAILED when the lock is not had within the wait (see
/// above) or held changes cannot be written; RegistryWriteError() says why.
LONG BeginRegistryTransaction();

/// Ends the transaction. With `commit` its changes are written (the flush's
/// result). Without, on Linux every change since its start is undone and
/// registry.reg stays byte for byte as it was (ERROR_SUCCESS); on Windows,
/// whose registry keeps each change as it is made, ERROR_NOT_SUPPORTED: the
/// caller must take back what it made.
LONG EndRegistryTransaction(bool commit);

/// The full name of an open key as the system resolves it (on Windows the
/// kernel's name, "\REGISTRY\MACHINE\SOFTWARE\CLASSES\..." for a key
/// opened through HKEY_CLASSES_ROOT too; on Linux the root's long name and
/// the path, "HKEY_LOCAL_MACHINE\SOFTWARE\Classes\..." for such a key),
/// for telling whether two keys are one. False for a handle that
/// is not open.
bool RegistryKeyName(HKEY key, std::u16string& name);

/// A transaction for the life of the object: ended without commit unless
/// Commit() was called.
class RegistryTransaction {
 public:
  RegistryTransaction() : status_(BeginRegistryTransaction()) {}
  ~RegistryTransaction() {
    if (status_ == 0 && !ended_) EndRegistryTransaction(false);
  }
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;
  /// BeginRegistryTransaction's result.
  LONG status() const { return status_; }
  /// Ends it with its changes written; EndRegistryTransaction's result.
  LONG Commit() {
    ended_ = true;
    return status_ == 0 ? EndRegistryTransaction(true) : status_;
  }
  /// Ends it without commit (as the destructor does):
  /// EndRegistryTransaction's result, ERROR_SUCCESS when the changes were
  /// undone.
  LONG Rollback() {
    const LONG result = status_ == 0 && !ended_ ? EndRegistryTransaction(false) : status_;
    ended_ = true;
    return result;
  }

 private:
  LONG status_;
  bool ended_ = false;
};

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
