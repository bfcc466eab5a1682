// The registry of the machine: the prefix's registry.reg in the regedit text
// format, parsed when it changes, written back whole and atomically under a
// lock so that several processes can change it without losing each other's
// writes.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/host_file.h"
#include "platform/posix/internal.h"
#include "platform/prefix.h"

namespace platform {

using namespace posix;

namespace {

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
constexpr char kHeader4[] = "REGEDIT4";
constexpr DWORD kMaxNameLength = 16383;  // the system's limit for key and value names
// The system's limit of key levels below a root key. The tree is freed and
// written back recursively, so a file nested deeper is refused (and such a
// key is not created) rather than let a few megabytes of key names exhaust
// the stack.
constexpr std::size_t kMaxKeyDepth = 512;

constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kGenericAll = 0x10000000u;
constexpr DWORD kMaximumAllowed = 0x02000000u;

struct RegValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct RegKey {
  std::string name;
  std::vector<RegValue> values;
  std::vector<std::unique_ptr<RegKey>> keys;

  RegKey* Child(std::string_view childName) {
    for (auto& k : keys) {
      if (EqualsNoCase(k->name, childName)) return k.get();
    }
    return nullptr;
  }
  // The first value of that name: a file may hold a name twice, and both are
  // kept (and enumerated) as the file has them.
  RegValue* Value(std::string_view valueName) {
    for (RegValue& v : values) {
      if (EqualsNoCase(v.name, valueName)) return &v;
    }
    return nullptr;
  }
};

// The predefined keys, in the order of their handle values.
struct Hive {
  const char* name;
  const char* shortName;
  std::uintptr_t handle;
};
constexpr Hive kHives[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", 0x80000000u},   {"HKEY_CURRENT_USER", "HKCU", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", "HKLM", 0x80000002u},  {"HKEY_USERS", "HKU", 0x80000003u},
    {"HKEY_CURRENT_CONFIG", "HKCC", 0x80000005u},
};
constexpr int kHiveCount = sizeof kHives / sizeof kHives[0];

int HiveOfHandle(HKEY key) {
  const auto value = reinterpret_cast<std::uintptr_t>(key);
  for (int i = 0; i < kHiveCount; ++i) {
    if (kHives[i].handle == value) return i;
  }
  return -1;
}

enum class Encoding { kAnsi, kUtf8Bom, kUtf16 };

struct Registry {
  RegKey hives[kHiveCount];
  bool version5 = true;  // the header: texts in hex form are UTF-16 in version 5
  Encoding encoding = Encoding::kAnsi;
};

// An open key: its place, not a pointer, since the tree is rebuilt whenever
// the file changes.
struct OpenKey {
  int hive = 0;
  std::vector<std::string> path;
  DWORD access = 0;
};

struct State {
  std::string root;
  unsigned generation = 0;
  FileStamp stamp;
  bool loaded = false;
  bool ok = true;
  std::string error;  // "FILE:LINE: what" when !ok
  Registry registry;
  std::unordered_map<std::uintptr_t, OpenKey> handles;
  std::uintptr_t nextHandle = 0x200;
};

std::mutex state_mutex;
State state;  // guarded by state_mutex

std::string RegistryPath() {
  return PrefixFile("registry.reg");
}

// ---------------------------------------------------------------------------
// Reading the file.

struct ParseError {
  int line = 0;
  std::string what;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A quoted text starting at text[pos] == '"', with the escapes regedit writes
// (\\ and \"); pos is left after the closing quote.
bool ParseQuoted(std::string_view text, std::size_t& pos, std::string& out, std::string& what) {
  out.clear();
  ++pos;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < text.size() && (text[pos] == '\\' || text[pos] == '"')) {
      out += text[pos++];
      continue;
    }
    out += c;
  }
  what = "text without its closing quote";
  return false;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Parse(Registry& out, ParseError& error) {
    out = Registry{};
    bool sawHeader = false;
    RegKey* current = nullptr;
    bool deleted = false;  // inside a "[-KEY]" section: its values go nowhere
    std::string line;
    while (NextLine(line)) {
      std::string_view l = Trim(line);
      if (!sawHeader) {
        if (l.empty()) continue;
        if (l == kHeader5) {
          out.version5 = true;
        } else if (l == kHeader4) {
          out.version5 = false;
        } else {
          return Fail(error, "the first line must be \"" + std::string(kHeader5) + "\" or \"" +
                                 kHeader4 + "\"");
        }
        sawHeader = true;
        continue;
      }
      if (l.empty() || l[0] == ';') continue;
      if (l[0] == '[') {
        if (l.back() != ']') return Fail(error, "key line without its closing ']'");
        std::string_view name = l.substr(1, l.size() - 2);
        const bool remove = !name.empty() && name[0] == '-';
        if (remove) name.remove_prefix(1);
        int hive = -1;
        std::vector<std::string> parts;
        if (!SplitKeyName(name, hive, parts, error)) return false;
        if (!remove && parts.size() > kMaxKeyDepth) {
          return Fail(error, "key nested more than " + std::to_string(kMaxKeyDepth) +
                                 " levels below its root key");
        }
        if (remove) {
          RemoveKey(out.hives[hive], parts);
          current = nullptr;
          deleted = true;
        } else {
          current = &out.hives[hive];
          for (const std::string& part : parts) {
            RegKey* child = current->Child(part);
            if (child == nullptr) {
              current->keys.push_back(std::make_unique<RegKey>());
              child = current->keys.back().get();
              child->name = part;
            }
            current = child;
          }
          deleted = false;
        }
        continue;
      }
      if (l[0] == '"' || l[0] == '@') {
        if (current == nullptr && !deleted) return Fail(error, "a value before the first key");
        if (!ParseValue(l, current, out.version5, error)) return false;
        continue;
      }
      return Fail(error, "expected a [key], a \"value\"=... line or a ; comment");
    }
    if (!sawHeader && !text_.empty()) {
      // Only blank lines: as good as an empty file.
      for (char c : text_) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          return Fail(error, "the first line must be the registry header");
        }
      }
    }
    return true;
  }

 private:
  bool NextLine(std::string& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line.assign(text_.substr(pos_, end - pos_));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos_ = end + 1;
    ++number_;
    return true;
  }

  bool Fail(ParseError& error, std::string what) {
    error.line = number_;
    error.what = std::move(what);
    return false;
  }

  bool SplitKeyName(std::string_view name, int& hive, std::vector<std::string>& parts,
                    ParseError& error) {
    std::size_t slash = name.find('\\');
    std::string_view top = name.substr(0, slash);
    for (int i = 0; i < kHiveCount; ++i) {
      if (EqualsNoCase(top, kHives[i].name) || EqualsNoCase(top, kHives[i].shortName)) hive = i;
    }
    if (hive < 0) return Fail(error, "unknown root key \"" + std::string(top) + "\"");
    while (slash != std::string_view::npos) {
      std::size_t next = name.find('\\', slash + 1);
      std::string_view part = name.substr(
          slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
      if (part.empty()) return Fail(error, "empty key name between two '\\'");
      parts.emplace_back(part);
      slash = next;
    }
    return true;
  }

  static void RemoveKey(RegKey& hive, const std::vector<std::string>& parts) {
    if (parts.empty()) return;  // a whole hive cannot go
    RegKey* parent = &hive;
    for (std::size_t i = 0; i + 1 < parts.size() && parent != nullptr; ++i) {
      parent = parent->Child(parts[i]);
    }
    if (parent == nullptr) return;
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
      if (EqualsNoCase((*it)->name, parts.back())) {
        parent->keys.erase(it);
        return;
      }
    }
  }

  // The bytes of a hex list, which may go on over lines ending in '\'.
  bool ParseHexList(std::string_view rest, std::string& data, ParseError& error) {
    std::string continued;
    for (;;) {
      rest = Trim(rest);
      bool more = false;
      if (!rest.empty() && rest.back() == '\\') {
        more = true;
        rest.remove_suffix(1);
      }
      std::size_t i = 0;
      while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == ',')) ++i;
        if (i >= rest.size()) break;
        const int hi = HexDigit(rest[i]);
        const int lo = i + 1 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        if (hi < 0 || lo < 0) return Fail(error, "hex bytes must be two hex digits each");
        data += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < rest.size() && rest[i] != ',' && rest[i] != ' ' && rest[i] != '\t') {
          return Fail(error, "hex bytes must be separated by commas");
        }
      }
      if (!more) return true;
      if (!NextLine(continued)) return true;  // a '\' on the last line: nothing follows
      rest = continued;
    }
  }

  bool ParseValue(std::string_view l, RegKey* key, bool version5, ParseError& error) {
    std::size_t pos = 0;
    std::string name;
    std::string what;
    if (l[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(l, pos, name, what)) {
      return Fail(error, "value name " + what);
    }
    while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t')) ++pos;
    if (pos >= l.size() || l[pos] != '=') return Fail(error, "expected '=' after the value name");
    std::string_view rest = Trim(l.substr(pos + 1));
    RegValue value;
    value.name = std::move(name);
    if (rest == "-") {
      if (key != nullptr) {
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
          if (EqualsNoCase(it->name, value.name)) {
            key->values.erase(it);
            break;
          }
        }
      }
      return true;
    }
    if (!rest.empty() && rest[0] == '"') {
      std::size_t at = 0;
      if (!ParseQuoted(rest, at, value.data, what)) return Fail(error, what);
      if (!Trim(rest.substr(at)).empty()) return Fail(error, "text after the closing quote");
      value.type = REG_SZ;
      value.data += '\0';
    } else if (StartsWithNoCase(rest, "dword:")) {
      std::string_view digits = Trim(rest.substr(6));
      if (digits.empty() || digits.size() > 8) return Fail(error, "dword: needs 1 to 8 hex digits");
      DWORD n = 0;
      for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return Fail(error, "dword: needs 1 to 8 hex digits");
        n = n * 16 + static_cast<DWORD>(d);
      }
      value.type = REG_DWORD;
      value.data.assign(reinterpret_cast<const char*>(&n), 4);
    } else if (StartsWithNoCase(rest, "hex:")) {
      value.type = REG_BINARY;
      if (!ParseHexList(rest.substr(4), value.data, error)) return false;
    } else if (StartsWithNoCase(rest, "hex(")) {
      std::size_t close = rest.find("):");
      if (close == std::string_view::npos || close == 4 || close > 12) {
        return Fail(error, "hex(N): needs a hex type number");
      }
      DWORD type = 0;
      for (char c : rest.substr(4, close - 4)) {
        const int d = HexDigit(c);
        if (d < 0) return Fail(error, "hex(N): needs a hex type number");
        type = type * 16 + static_cast<DWORD>(d);
      }
      value.type = type;
      if (!ParseHexList(rest.substr(close + 2), value.data, error)) return false;
      // Version 5 files hold the texts of these types as UTF-16; the A calls
      // see them in the machine's code page.
      const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
      if (version5 && text && value.data.size() % 2 == 0) {
        value.data = Utf16ToAnsi(value.data, GetACP());
      }
    } else {
      return Fail(error, "unknown value form (expected \"text\", dword:, hex: or hex(N):)");
    }
    if (key != nullptr) key->values.push_back(std::move(value));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

// Brings the cache up to the file. state_mutex held.
void Refresh() {
  const std::string root = PrefixRoot();
  const std::string path = PrefixFile("registry.reg");
  const FileStamp stamp = StampOf(path);
  if (state.loaded && state.root == root && state.generation == PrefixGeneration() &&
      state.stamp == stamp) {
    return;
  }
  state.root = root;
  state.generation = PrefixGeneration();
  state.stamp = stamp;
  state.loaded = true;
  state.ok = true;
  state.error.clear();
  state.registry = Registry{};
  if (!stamp.exists) {
    // No file yet is an empty registry; a file that cannot even be looked
    // up (its folder unreadable) is not.
    std::string problem;
    if (KindOfHostPath(path, &problem) == HostPathKind::kUnreachable) {
      state.ok = false;
      state.error = path + ": " + problem;
    }
    return;
  }

  HostFile file = ReadWholeHostFile(path, kMaxRegistrySize);
  if (file.status == HostFileStatus::kMissing) return;  // removed since the look-up
  if (!file.ok()) {
    state.ok = false;
    state.error = file.Message(path);
    return;
  }
  std::string& raw = file.bytes;
  Encoding encoding = Encoding::kAnsi;
  std::string text;
  if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE') {
    encoding = Encoding::kUtf16;
    text = Utf16ToAnsi(std::string_view(raw).substr(2), GetACP());
  } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoding = Encoding::kUtf8Bom;
    text = raw.substr(3);
  } else {
    text = std::move(raw);
  }
  Registry parsed;
  ParseError error;
  if (!Parser(text).Parse(parsed, error)) {
    state.ok = false;
    state.error = path + ":" + std::to_string(error.line) + ": " + error.what;
    return;
  }
  parsed.encoding = encoding;
  state.registry = std::move(parsed);
}

// ---------------------------------------------------------------------------
// Writing the file.

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// Hex bytes wrapped as regedit wraps them, so that big values stay readable.
void AppendHex(std::string& out, std::string_view bytes, std::size_t column) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    column += 2;
    if (i + 1 < bytes.size()) {
      out += ',';
      ++column;
      if (column > 75) {
        out += "\\\r\n  ";
        column = 2;
      }
    }
  }
}

bool FitsQuoted(const RegValue& v) {
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0') return false;
  for (std::size_t i = 0; i + 1 < v.data.size(); ++i) {
    const char c = v.data[i];
    if (c == '\0' || c == '\r' || c == '\n') return false;
  }
  return true;
}

void WriteValue(std::string& out, const RegValue& v, bool version5) {
  std::size_t start = out.size();
  if (v.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, v.name);
  }
  out += '=';
  if (FitsQuoted(v)) {
    AppendQuoted(out, std::string_view(v.data).substr(0, v.data.size() - 1));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD n = 0;
    std::memcpy(&n, v.data.data(), 4);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", n);
    out += digits;
  } else {
    std::string bytes = v.data;
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char prefix[24];
      std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
      out += prefix;
      const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
      if (version5 && text) bytes = AnsiToUtf16(bytes, GetACP());
    }
    AppendHex(out, bytes, out.size() - start);
  }
  out += "\r\n";
}

void WriteKey(std::string& out, const RegKey& key, const std::string& path, bool version5,
              bool isHive) {
  if (!isHive || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\r\n";
    for (const RegValue& v : key.values) WriteValue(out, v, version5);
    out += "\r\n";
  }
  for (const auto& child : key.keys) {
    WriteKey(out, *child, path + "\\" + child->name, version5, false);
  }
}

std::string Serialize(const Registry& registry) {
  std::string out = registry.version5 ? kHeader5 : kHeader4;
  out += "\r\n\r\n";
  for (int i = 0; i < kHiveCount; ++i) {
    WriteKey(out, registry.hives[i], kHives[i].name, registry.version5, true);
  }
  if (registry.encoding == Encoding::kUtf16) return "\xFF\xFE" + AnsiToUtf16(out, GetACP());
  if (registry.encoding == Encoding::kUtf8Bom) return "\xEF\xBB\xBF" + out;
  return out;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces registry.reg with `registry`: a temporary file beside it, flushed
// to the disk, then renamed over it, so a reader sees the old file or the
// new one and never half of one. state_mutex and the file lock held.
LONG WriteRegistry(const Registry& registry) {
  const std::string path = RegistryPath();
  const std::string bytes = Serialize(registry);
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return ERROR_REGISTRY_IO_FAILED;
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return ERROR_REGISTRY_IO_FAILED;
  }
  // The rename itself is made durable by flushing the folder.
  const std::string folder = path.substr(0, path.rfind('/'));
  int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ERROR_SUCCESS;
}

// The lock every writer of the prefix's registry takes, across processes.
class FileLock {
 public:
  FileLock() {
    fd_ = ::open((RegistryPath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Keys and handles.

// What a handle may do. state_mutex held.
DWORD Rights(DWORD desired) {
  DWORD rights = desired;
  if (desired & kGenericRead) rights |= KEY_READ;
  if (desired & kGenericWrite) rights |= KEY_WRITE;
  if (desired & (kGenericAll | kMaximumAllowed)) rights |= KEY_ALL_ACCESS;
  return rights;
}

// The place a handle stands for; false for a handle that is not open.
bool PlaceOf(HKEY key, OpenKey& out) {
  const int hive = HiveOfHandle(key);
  if (hive >= 0) {
    out = OpenKey{hive, {}, KEY_ALL_ACCESS};
    return true;
  }
  auto it = state.handles.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == state.handles.end()) return false;
  out = it->second;
  return true;
}

RegKey* Find(const OpenKey& place) {
  RegKey* key = &state.registry.hives[place.hive];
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
    value = state.nextHandle;
    state.nextHandle += 4;
    if (state.nextHandle >= 0x7FFFFFF0u) state.nextHandle = 0x200;
  } while (state.handles.count(value) != 0);
  state.handles.emplace(value, std::move(place));
  return reinterpret_cast<HKEY>(value);
}

// The key behind an open handle, with the rights it needs. state_mutex held
// and the cache fresh.
LONG Resolve(HKEY key, DWORD needed, OpenKey& place, RegKey*& found) {
  if (!PlaceOf(key, place)) return ERROR_INVALID_HANDLE;
  if (!state.ok) return ERROR_REGISTRY_CORRUPT;
  if ((place.access & needed) != needed) return ERROR_ACCESS_DENIED;
  found = Find(place);
  return found == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Runs a change: under the file lock, on the file as it is now, then writes
// it back. When the write fails the cache is dropped, so the change that did
// not reach the file is not seen either. state_mutex held.
template <typename Change>
LONG Modify(Change&& change) {
  if (PrefixIsReadOnly()) return ERROR_ACCESS_DENIED;
  FileLock lock;
  if (!lock.held()) return ERROR_REGISTRY_IO_FAILED;
  Refresh();
  if (!state.ok) return ERROR_REGISTRY_CORRUPT;
  bool changed = false;
  LONG result = change(changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  result = WriteRegistry(state.registry);
  if (result != ERROR_SUCCESS) {
    state.loaded = false;
    return result;
  }
  state.stamp = StampOf(RegistryPath());
  return ERROR_SUCCESS;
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  // Opening below a key needs no right on it, as on Windows.
  const LONG status = Resolve(key, 0, place, found);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  // An existing key is only opened: nothing is written, so this works on the
  // read-only default machine too.
  OpenKey target = place;
  RegKey* existing = found;
  for (const std::string& part : parts) {
    existing = existing != nullptr ? existing->Child(part) : nullptr;
    target.path.push_back(existing != nullptr ? existing->name : part);
  }
  if (existing == nullptr) {
    if ((place.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // The file could not be read again.
    if (target.path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    const LONG created = Modify([&](bool& changed) -> LONG {
      RegKey* at = Find(place);
      if (at == nullptr) return ERROR_KEY_DELETED;
      target.path = place.path;
      for (const std::string& part : parts) {
        RegKey* child = at->Child(part);
        if (child == nullptr) {
          at->keys.push_back(std::make_unique<RegKey>());
          child = at->keys.back().get();
          child->name = part;
          changed = true;
        }
        target.path.push_back(child->name);
        at = child;
      }
      return ERROR_SUCCESS;
    });
    if (created != ERROR_SUCCESS) return created;
  }
  if (disposition != nullptr) {
    *disposition = existing == nullptr ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  target.access = Rights(desired);
  *result = NewHandle(std::move(target));
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  const RegValue* value = found->Value(valueName != nullptr ? valueName : "");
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  LONG result = Resolve(key, KEY_SET_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  return Modify([&](bool& changed) -> LONG {
    RegKey* at = Find(place);
    if (at == nullptr) return ERROR_KEY_DELETED;
    RegValue* value = at->Value(name);
    if (value == nullptr) {
      at->values.push_back(RegValue{name, type, bytes});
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = found->values[index];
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  LONG result = Resolve(key, KEY_QUERY_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  DWORD longestKey = 0;
  DWORD longestName = 0;
  DWORD longestData = 0;
  for (const auto& k : found->keys) {
    longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(k->name.size()));
  }
  for (const RegValue& v : found->values) {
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
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  LONG result = Resolve(key, KEY_SET_VALUE, place, found);
  if (result != ERROR_SUCCESS) return result;
  if (found->Value(name) == nullptr) return ERROR_FILE_NOT_FOUND;
  return Modify([&](bool& changed) -> LONG {
    RegKey* at = Find(place);
    if (at == nullptr) return ERROR_KEY_DELETED;
    for (auto it = at->values.begin(); it != at->values.end(); ++it) {
      if (EqualsNoCase(it->name, name)) {
        at->values.erase(it);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;  // another process took it away meanwhile
  });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  OpenKey place;
  RegKey* found = nullptr;
  LONG result = Resolve(key, 0, place, found);
  if (result != ERROR_SUCCESS) return result;
  std::vector<std::string> parts;
  if (!SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
  OpenKey target = place;
  target.path.insert(target.path.end(), parts.begin(), parts.end());
  if (target.path.empty()) return ERROR_ACCESS_DENIED;  // a predefined key stays
  RegKey* victim = Find(target);
  if (victim == nullptr) return ERROR_FILE_NOT_FOUND;
  if (!victim->keys.empty()) return ERROR_ACCESS_DENIED;
  return Modify([&](bool& changed) -> LONG {
    OpenKey parentPlace = target;
    parentPlace.path.pop_back();
    RegKey* parent = Find(parentPlace);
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
  if (HiveOfHandle(key) >= 0) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(state_mutex);
  return state.handles.erase(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                                         : ERROR_INVALID_HANDLE;
}

std::string RegistryLoadError() {
  std::lock_guard<std::mutex> lock(state_mutex);
  Refresh();
  return state.ok ? std::string() : state.error;
}

}  // namespace platform
