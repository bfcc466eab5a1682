// The registry's text file format, as the system's registry editor writes
// and imports it ("Windows Registry Editor Version 5.00", and REGEDIT4): a
// whole registry held in memory, parsed from the bytes of such a file and
// written back to them. No file is read or written here: the Linux backend
// keeps its machine's registry in this form (registry.reg), and the parser
// can be fed any bytes, as a fuzzer does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform::regtext {

/// One value: its name ("" for the key's default value), type and bytes.
/// Texts are held with their NUL, in the code page the file was parsed for.
struct Value {
  std::string name;
  DWORD type = 0;
  std::string data;
};

/// One key with its values and subkeys, in the order of the file.
struct Key {
  std::string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> keys;

  /// The direct subkey named `childName`, matched without regard to case;
  /// null when there is none.
  Key* Child(std::string_view childName);
  const Key* Child(std::string_view childName) const;
  /// The direct subkey named `childName`, added at the end when missing.
  Key& AddChild(std::string_view childName);
  /// The first value named `valueName` (a file may hold a name twice, and
  /// both are kept and enumerated as the file has them); null when none.
  Value* FindValue(std::string_view valueName);
  const Value* FindValue(std::string_view valueName) const;
  /// Removes the first value named `valueName`; false when there is none.
  bool RemoveValue(std::string_view valueName);
  /// Removes the direct subkey named `childName` with everything below it;
  /// false when there is none.
  bool RemoveChild(std::string_view childName);
};

/// The predefined keys, in the order of their handle values: the long name
/// a file writes and the short one it may use instead.
constexpr int kRootKeyCount = 5;
struct RootKeyName {
  const char* name;
  const char* shortName;
};
extern const RootKeyName kRootKeyNames[kRootKeyCount];

/// How the file's bytes were encoded, so that it is written back the same
/// way: 8-bit text, 8-bit text after a UTF-8 byte-order mark, or UTF-16LE
/// after its byte-order mark.
enum class Encoding { kAnsi, kUtf8Bom, kUtf16 };

/// A whole registry: the five predefined keys (separate trees, none merged
/// from the others), and the header and encoding of the file it came from.
struct Registry {
  Key roots[kRootKeyCount];
  /// The header: in a version 5.00 file the hex(1), hex(2) and hex(7) forms
  /// hold UTF-16LE text; in a REGEDIT4 file 8-bit text.
  bool version5 = true;
  Encoding encoding = Encoding::kAnsi;
};

/// The system's limit of key levels below a root key. The tree is freed and
/// written back recursively, so a file nested deeper is refused (and the
/// backend creates no such key) rather than let a few megabytes of key names
/// exhaust the stack.
constexpr std::size_t kMaxKeyDepth = 512;

/// Where a file does not parse: its line (from 1) and what is wrong there.
struct ParseError {
  int line = 0;
  std::string what;
};

/// Parses the bytes of a whole file into `out`. Empty bytes, or only blank
/// lines, are an empty registry. The file may start with a UTF-16LE or UTF-8
/// byte-order mark. Texts in UTF-16 (a UTF-16 file, and in version 5 the
/// hex(1), hex(2) and hex(7) forms of an even number of bytes) are converted
/// to `codePage`, '?' for what it lacks. Lines end in CR LF or LF; a hex list
/// goes on over lines that end in '\'. "[-KEY]" removes a key and what is
/// below it (its values then go nowhere), "NAME"=- removes a value.
/// FALSE, with `error` saying where and what, for a file that is not in the
/// format: a missing header, a key line without its ']', an unknown root key,
/// an empty key name, a key deeper than kMaxKeyDepth, a value before the
/// first key, a value form that is not "text", dword:, hex: or hex(N):, or
/// text after a value. `out` is then left empty.
bool ParseRegistry(std::string_view bytes, UINT codePage, Registry& out, ParseError& error);

/// The bytes of a whole file holding `registry`, in its version and
/// encoding, with CR LF line ends: a text value that can stand in quotes as
/// "text", a 4-byte REG_DWORD as dword:, everything else as hex: or
/// hex(N): wrapped as the registry editor wraps long lists. A predefined key
/// gets a section only when it holds values of its own. Texts of the hex
/// forms are written as UTF-16 in version 5, converted from `codePage`
/// (a byte the code page does not define becomes U+FFFD). Cannot fail.
std::string WriteRegistry(const Registry& registry, UINT codePage);

}  // namespace platform::regtext
