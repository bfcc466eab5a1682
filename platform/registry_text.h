// The registry's text file format, as the system's registry editor writes
// and imports it ("Windows Registry Editor Version 5.00", and REGEDIT4): a
// whole registry held in memory as the system holds it (names and texts in
// UTF-16), parsed from the bytes of such a file and written back to them. A
// registry parsed from a file remembers the file's own lines: writing it
// back changes only the lines of the keys and values that changed, and
// every other line (comments and blank lines among them) stays byte for
// byte as it was. No file is read or written here: the Linux backend keeps
// its machine's registry in this form (registry.reg), and the parser can be
// fed any bytes, as a fuzzer does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

namespace platform::regtext {

/// One value: its name ("" for the key's default value), type and bytes as
/// the system holds them: the texts of REG_SZ, REG_EXPAND_SZ and
/// REG_MULTI_SZ in UTF-16LE (see StoredFromAnsi), everything else as given.
struct Value {
  std::u16string name;
  DWORD type = 0;
  std::string data;

  /// Where the value stands in the file it was parsed from: its first line
  /// (from 0) and how many lines it takes; -1 for a value the file does not
  /// hold. `changed` marks one whose line must be written anew.
  std::int32_t line = -1;
  std::int32_t lineCount = 0;
  bool changed = false;
};

/// One key with its values and subkeys, in the order of the file.
struct Key {
  std::u16string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> keys;
  /// Made with REG_OPTION_VOLATILE: held in memory only, never written,
  /// and so is everything below it.
  bool isVolatile = false;
  /// Stands in the registry without the file naming it (the key that
  /// HKEY_CLASSES_ROOT shows, which Windows always has, see ClassesKey):
  /// written only when it gets a value or a subkey is written below it.
  bool implied = false;

  /// The lines of the file that open this key's sections ("[...]"), and
  /// the line after which values added to it are written; empty and -1
  /// for a key the file names no section of.
  std::vector<std::int32_t> sections;
  std::int32_t appendAfter = -1;

  /// The direct subkey named `childName`, matched without regard to case
  /// (by the system's upper-case table); null when there is none. Found
  /// in constant time whatever the number of subkeys.
  Key* Child(std::u16string_view childName);
  const Key* Child(std::u16string_view childName) const;
  /// The direct subkey named `childName`, added at the end when missing.
  Key& AddChild(std::u16string_view childName);
  /// The first value named `valueName` (a file may hold a name twice, and
  /// both are kept and enumerated as the file has them); null when none.
  Value* FindValue(std::u16string_view valueName);
  const Value* FindValue(std::u16string_view valueName) const;
  /// Removes the first value named `valueName`; false when there is none.
  bool RemoveValue(std::u16string_view valueName);
  /// Removes the direct subkey named `childName` with everything below it;
  /// false when there is none.
  bool RemoveChild(std::u16string_view childName);
  /// Takes the direct subkey named `childName` out of this key, whole;
  /// null when there is none.
  std::unique_ptr<Key> TakeChild(std::u16string_view childName);
  /// Puts `child` in as the last subkey; when one of its name is there
  /// already, `child` is dropped and that one given.
  Key& AdoptChild(std::unique_ptr<Key> child);

 private:
  // The subkeys by the upper case of their names.
  std::unordered_map<std::u16string, Key*> index_;
};

/// The predefined keys, in the order of their handle values: the long name
/// a file writes and the short one it may use instead.
constexpr int kRootKeyCount = 5;
struct RootKeyName {
  const char* name;
  const char* shortName;
};
extern const RootKeyName kRootKeyNames[kRootKeyCount];
/// The indexes of HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE in kRootKeyNames
/// and Registry::roots.
constexpr int kClassesRoot = 0;
constexpr int kLocalMachine = 2;
/// The key below HKEY_LOCAL_MACHINE that HKEY_CLASSES_ROOT is a view of.
inline constexpr std::u16string_view kClassesPath[] = {u"SOFTWARE", u"Classes"};

/// How the file's bytes were encoded, so that it is written back the same
/// way: 8-bit text in the machine's code page, UTF-8 after its byte-order
/// mark (a line that is no UTF-8 is read as 8-bit text, as earlier versions
/// wrote such files), or UTF-16LE after its byte-order mark.
enum class Encoding { kAnsi, kUtf8Bom, kUtf16 };

/// The file a registry was parsed from, as far as writing it back needs:
/// its bytes, where each line starts and ends, and which lines belonged to
/// the keys and values the file left in place.
struct SourceFile {
  struct Line {
    std::uint32_t begin = 0;  // first byte
    std::uint32_t end = 0;    // past the line's end (its LF)
    // The "[...]" line that opened the section this line is in; -1 before
    // the first.
    std::int32_t section = -1;
    // A line of a key or value the parsed registry holds.
    bool owned = false;
    bool header = false;  // a "[...]" line that opened a key's section
    // A "[...]" line of a key the file deletes further on: read again, it
    // makes the keys above that one, so it stays only while the deepest
    // of them that the parsed registry holds (deadParents[this]) does.
    std::int32_t deadParent = -1;
  };
  /// The keys "[...]" lines of deleted keys depend on: a root key's index
  /// and the names below it.
  struct KeyPath {
    int root = 0;
    std::vector<std::u16string> names;
  };
  std::vector<KeyPath> deadParents;
  std::string bytes;
  std::vector<Line> lines;
  /// The line end the file uses ("\r\n" unless its first line ends in a
  /// bare LF), for the lines written anew.
  bool crlf = true;
  /// The header line; -1 when the file had none (it was empty or blank).
  std::int32_t headerLine = -1;
};

/// A whole registry: the predefined keys, and the header, encoding and lines
/// of the file it came from. HKEY_CLASSES_ROOT is no tree of its own, as on
/// Windows: what the file holds under it is held in
/// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, and its root here stays empty.
struct Registry {
  Key roots[kRootKeyCount];
  /// The header: in a version 5.00 file the hex(1), hex(2) and hex(7) forms
  /// hold UTF-16LE text; in a REGEDIT4 file 8-bit text.
  bool version5 = true;
  Encoding encoding = Encoding::kAnsi;
  SourceFile source;
};

/// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, the key HKEY_CLASSES_ROOT shows,
/// with the key above it: made (marked Key::implied) when the registry does
/// not hold them, so that the view always has its key, as on Windows, and
/// the file gets a section for it only once something is written there.
/// Cannot fail.
Key& ClassesKey(Registry& registry);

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
/// byte-order mark; without one its text is in `codePage`. Names and texts
/// are held in UTF-16 as the file states them; key paths are split at their
/// '\' characters (never at a double-byte character's second byte). In
/// version 5 the hex(1), hex(2) and hex(7) forms of an even number of bytes
/// hold UTF-16 and are kept as they are (an odd number of bytes is 8-bit
/// text, as is every such form in a REGEDIT4 file). Lines end in CR LF or
/// LF; a hex list goes on over lines that end in '\'. A key named under
/// HKEY_CLASSES_ROOT (or HKCR) is the one of that name under
/// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, as the system resolves it; its
/// section lines stay as the file has them. "[-KEY]" removes a
/// key and what is below it (its values then go nowhere), "NAME"=- removes a
/// value. FALSE, with `error` saying where and what, for a file that is not
/// in the format: a missing header, a key line without its ']', an unknown
/// root key, an empty key name, a key deeper than kMaxKeyDepth, a value
/// before the first key, a value form that is not "text", dword:, hex: or
/// hex(N):, or text after a value. `out` is then left empty.
bool ParseRegistry(std::string_view bytes, UINT codePage, Registry& out, ParseError& error);

/// The bytes of a whole file holding `registry`, in its version and
/// encoding. For a registry parsed from a file, every line of it that holds
/// what did not change (and every comment and blank line that is not in a
/// deleted key's section) is written as it was; a changed value is written
/// in its old place, a new one after the last line of its key's last
/// section, and a key the file has no section for gets one at the end.
/// Lines written anew end as the file's lines end: a text value that can
/// stand in quotes as "text", a 4-byte REG_DWORD as dword:, everything else
/// as hex: or hex(N): wrapped as the registry editor wraps long lists.
/// Volatile keys are left out. 8-bit text is written in `codePage` (the
/// one the file was parsed for); a file made anew is version 5.00 8-bit
/// text. Cannot fail.
std::string WriteRegistry(const Registry& registry, UINT codePage);

/// Whether `type` holds text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ).
bool IsTextType(DWORD type);

/// The bytes the registry holds for data given in `codePage` (the A
/// calls' form): texts converted to UTF-16LE, as the system converts them,
/// other types unchanged.
std::string StoredFromAnsi(DWORD type, std::string_view data, UINT codePage);

/// The A calls' form of held bytes: texts converted from UTF-16LE to
/// `codePage` (an odd last byte dropped), other types unchanged.
std::string AnsiFromStored(DWORD type, std::string_view stored, UINT codePage);

/// The UTF-16 units of held text bytes (an odd last byte dropped).
std::u16string UnitsOf(std::string_view stored);

/// Held text bytes of UTF-16 units.
std::string BytesOf(std::u16string_view units);

}  // namespace platform::regtext
