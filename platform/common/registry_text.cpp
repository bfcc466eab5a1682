// The registry's text file format: parsing a whole file into keys and values
// held as UTF-16, and writing them back line by line, the same on both
// systems.
#include "platform/registry_text.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/common/text.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform::regtext {

using common::IsAscii;

const RootKeyName kRootKeyNames[kRootKeyCount] = {
    {"HKEY_CLASSES_ROOT", "HKCR"}, {"HKEY_CURRENT_USER", "HKCU"},   {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_USERS", "HKU"},         {"HKEY_CURRENT_CONFIG", "HKCC"},
};

Key* Key::Child(std::u16string_view childName) {
  auto it = index_.find(UpcaseWide(childName));
  return it == index_.end() ? nullptr : it->second;
}

const Key* Key::Child(std::u16string_view childName) const {
  return const_cast<Key*>(this)->Child(childName);
}

Key& Key::AddChild(std::u16string_view childName) {
  std::u16string upper = UpcaseWide(childName);
  auto it = index_.find(upper);
  if (it != index_.end()) return *it->second;
  keys.push_back(std::make_unique<Key>());
  keys.back()->name = childName;
  index_.emplace(std::move(upper), keys.back().get());
  return *keys.back();
}

Value* Key::FindValue(std::u16string_view valueName) {
  for (Value& v : values) {
    if (EqualsNoCaseW(v.name, valueName)) return &v;
  }
  return nullptr;
}

const Value* Key::FindValue(std::u16string_view valueName) const {
  return const_cast<Key*>(this)->FindValue(valueName);
}

bool Key::RemoveValue(std::u16string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (EqualsNoCaseW(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

bool Key::RemoveChild(std::u16string_view childName) {
  return TakeChild(childName) != nullptr;
}

std::unique_ptr<Key> Key::TakeChild(std::u16string_view childName) {
  auto it = index_.find(UpcaseWide(childName));
  if (it == index_.end()) return nullptr;
  const Key* child = it->second;
  index_.erase(it);
  std::unique_ptr<Key> taken;
  // The walk that deletes a tree takes the first subkey again and again:
  // searched from the front, each removal costs what lies before it.
  for (auto k = keys.begin(); k != keys.end(); ++k) {
    if (k->get() == child) {
      taken = std::move(*k);
      keys.erase(k);
      break;
    }
  }
  return taken;
}

Key& Key::AdoptChild(std::unique_ptr<Key> child) {
  std::u16string upper = UpcaseWide(child->name);
  auto it = index_.find(upper);
  if (it != index_.end()) return *it->second;
  keys.push_back(std::move(child));
  index_.emplace(std::move(upper), keys.back().get());
  return *keys.back();
}

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::u16string UnitsOf(std::string_view stored) {
  std::u16string units(stored.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(stored[2 * i]) |
                                     static_cast<unsigned char>(stored[2 * i + 1]) << 8);
  }
  return units;
}

std::string BytesOf(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

std::string StoredFromAnsi(DWORD type, std::string_view data, UINT codePage) {
  if (!IsTextType(type)) return std::string(data);
  return BytesOf(ToWide(data, codePage));
}

std::string AnsiFromStored(DWORD type, std::string_view stored, UINT codePage) {
  if (!IsTextType(type)) return std::string(stored);
  return FromWide(UnitsOf(stored), codePage);
}

namespace {

// The registration-entries (.reg) format as Microsoft's support article 310516
// describes it ("Syntax of .Reg files"): the editor's version line, then
// [key] lines each followed by its "name"=value lines (@ the default value),
// values in the forms "text", dword:, hex: and hex(N): ("Adding Registry
// Subkeys or Adding and Changing Registry Values"), [-key] and "name"=-
// removing ("Deleting Registry Keys and Values").
constexpr char16_t kHeader5[] = u"Windows Registry Editor Version 5.00";
constexpr char16_t kHeader4[] = u"REGEDIT4";

// ASCII is the same in every code page the registry meets, and is almost
// all of a registry file: it is widened without asking the converter.
std::u16string Widen(std::string_view text, UINT codePage) {
  if (IsAscii(text)) return std::u16string(text.begin(), text.end());
  return ToWide(text, codePage);
}

std::string Narrow(std::u16string_view text, UINT codePage, bool* lossy = nullptr) {
  if (lossy != nullptr) *lossy = false;
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  return FromWide(text, codePage, lossy);
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

bool EqualsAsciiNoCase(std::u16string_view text, const char* ascii) {
  const std::size_t n = std::strlen(ascii);
  if (text.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    char a = ascii[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (c != static_cast<unsigned char>(a)) return false;
  }
  return true;
}

bool StartsWithAsciiNoCase(std::u16string_view text, const char* ascii) {
  const std::size_t n = std::strlen(ascii);
  return text.size() >= n && EqualsAsciiNoCase(text.substr(0, n), ascii);
}

std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// ---------------------------------------------------------------------------
// Lines.

// The lines of `bytes` from `start`, each with its LF (in UTF-16: the unit).
void SplitLines(std::string_view bytes, std::size_t start, Encoding encoding,
                std::vector<SourceFile::Line>& lines) {
  std::size_t begin = start;
  if (encoding == Encoding::kUtf16) {
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == '\n' && bytes[i + 1] == '\0') {
        lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i + 2)});
        begin = i + 2;
      }
    }
  } else {
    for (std::size_t i = start; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(i + 1)});
        begin = i + 1;
      }
    }
  }
  if (begin < bytes.size()) {
    lines.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(bytes.size())});
  }
}

// The code units of a line as they stand (8-bit bytes widened one by one):
// enough to see its line end.
std::u16string UnitsOrBytes(std::string_view line, Encoding encoding) {
  if (encoding == Encoding::kUtf16) return UnitsOf(line);
  std::u16string units;
  for (char c : line) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return units;
}

// The text of one line without its line end, as UTF-16.
std::u16string DecodeLine(std::string_view line, Encoding encoding, UINT codePage) {
  if (encoding == Encoding::kUtf16) {
    std::u16string text = UnitsOf(line);
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    if (!text.empty() && text.back() == u'\r') text.pop_back();
    return text;
  }
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (encoding == Encoding::kUtf8Bom && !IsAscii(line)) {
    const int size = static_cast<int>(line.size());
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0);
    if (units > 0) {
      std::u16string text(static_cast<std::size_t>(units), u'\0');
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, text.data(), units);
      return text;
    }
    // Earlier versions wrote the machine's code page after the mark.
  }
  return Widen(line, codePage);
}

// The bytes of text written anew, in the file's encoding.
std::string Encode(std::u16string_view text, Encoding encoding, UINT codePage) {
  switch (encoding) {
    case Encoding::kUtf16:
      return BytesOf(text);
    case Encoding::kUtf8Bom:
      return IsAscii(text) ? std::string(text.begin(), text.end()) : FromWide(text, CP_UTF8);
    case Encoding::kAnsi:
      break;
  }
  return Narrow(text, codePage);
}

// ---------------------------------------------------------------------------
// Reading.

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A quoted text starting at text[pos] == '"', with the escapes regedit writes
// (\\ and \"); pos is left after the closing quote.
bool ParseQuoted(std::u16string_view text, std::size_t& pos, std::u16string& out,
                 std::string& what) {
  out.clear();
  ++pos;
  while (pos < text.size()) {
    char16_t c = text[pos++];
    if (c == u'"') return true;
    if (c == u'\\' && pos < text.size() && (text[pos] == u'\\' || text[pos] == u'"')) {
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
  Parser(std::string_view bytes, Registry& out, UINT codePage)
      : bytes_(bytes), out_(out), lines_(out.source.lines), codePage_(codePage) {}

  bool Parse(ParseError& error) {
    Key* current = nullptr;
    bool deleted = false;  // inside a "[-KEY]" section: its values go nowhere
    std::int32_t section = -1;
    while (index_ < lines_.size()) {
      const std::int32_t at = static_cast<std::int32_t>(index_);
      const std::u16string line = Text(index_);
      lines_[index_].section = section;
      ++index_;
      std::u16string_view l = Trim(line);
      if (out_.source.headerLine < 0) {
        if (l.empty()) continue;
        if (l == kHeader5) {
          out_.version5 = true;
        } else if (l == kHeader4) {
          out_.version5 = false;
        } else {
          return Fail(
              error, at,
              "the first line must be \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
        }
        out_.source.headerLine = at;
        continue;
      }
      if (l.empty() || l[0] == u';') continue;
      if (l[0] == u'[') {
        if (l.back() != u']') return Fail(error, at, "key line without its closing ']'");
        std::u16string_view name = l.substr(1, l.size() - 2);
        const bool remove = !name.empty() && name[0] == u'-';
        if (remove) name.remove_prefix(1);
        int root = -1;
        std::vector<std::u16string_view> parts;
        if (!SplitKeyName(name, root, parts, error, at)) return false;
        if (!remove && parts.size() > kMaxKeyDepth) {
          return Fail(error, at,
                      "key nested more than " + std::to_string(kMaxKeyDepth) +
                          " levels below its root key");
        }
        section = at;
        lines_[static_cast<std::size_t>(at)].section = at;
        if (remove) {
          // A whole predefined key cannot go, HKEY_CLASSES_ROOT's neither.
          if (parts.size() > viewParts_) RemoveKey(out_.roots[root], parts);
          current = nullptr;
          deleted = true;
        } else {
          headers_.push_back(at);
          current = &out_.roots[root];
          for (std::u16string_view part : parts) current = &current->AddChild(part);
          current->sections.push_back(at);
          current->appendAfter = at;
          deleted = false;
        }
        continue;
      }
      if (l[0] == u'"' || l[0] == u'@') {
        if (current == nullptr && !deleted) return Fail(error, at, "a value before the first key");
        if (!ParseValue(l, current, at, error)) return false;
        for (std::size_t i = static_cast<std::size_t>(at) + 1; i < index_; ++i) {
          lines_[i].section = section;
        }
        if (current != nullptr) current->appendAfter = static_cast<std::int32_t>(index_ - 1);
        continue;
      }
      return Fail(error, at, "expected a [key], a \"value\"=... line or a ; comment");
    }
    MarkOwned(error);
    return true;
  }

 private:
  std::u16string Text(std::size_t i) const {
    const SourceFile::Line& line = lines_[i];
    return DecodeLine(bytes_.substr(line.begin, line.end - line.begin), out_.encoding, codePage_);
  }

  bool Fail(ParseError& error, std::int32_t at, std::string what) {
    error.line = at + 1;
    error.what = std::move(what);
    return false;
  }

  bool SplitKeyName(std::u16string_view name, int& root, std::vector<std::u16string_view>& parts,
                    ParseError& error, std::int32_t at) {
    std::size_t slash = name.find(u'\\');
    std::u16string_view top = name.substr(0, slash);
    for (int i = 0; i < kRootKeyCount; ++i) {
      if (EqualsAsciiNoCase(top, kRootKeyNames[i].name) ||
          EqualsAsciiNoCase(top, kRootKeyNames[i].shortName)) {
        root = i;
      }
    }
    if (root < 0) return Fail(error, at, "unknown root key \"" + Ascii(top) + "\"");
    // HKEY_CLASSES_ROOT names the keys of HKEY_LOCAL_MACHINE\SOFTWARE\Classes,
    // as the system resolves it.
    viewParts_ = 0;
    if (root == kClassesRoot) {
      root = kLocalMachine;
      parts.assign(std::begin(kClassesPath), std::end(kClassesPath));
      viewParts_ = parts.size();
    }
    while (slash != std::u16string_view::npos) {
      std::size_t next = name.find(u'\\', slash + 1);
      std::u16string_view part =
          name.substr(slash + 1, next == std::u16string_view::npos ? std::u16string_view::npos
                                                                   : next - slash - 1);
      if (part.empty()) return Fail(error, at, "empty key name between two '\\'");
      parts.push_back(part);
      slash = next;
    }
    return true;
  }

  static void RemoveKey(Key& root, const std::vector<std::u16string_view>& parts) {
    if (parts.empty()) return;  // a whole predefined key cannot go
    Key* parent = &root;
    for (std::size_t i = 0; i + 1 < parts.size() && parent != nullptr; ++i) {
      parent = parent->Child(parts[i]);
    }
    if (parent != nullptr) parent->RemoveChild(parts.back());
  }

  // The bytes of a hex list, which may go on over lines ending in '\'.
  bool ParseHexList(std::u16string_view rest, std::string& data, ParseError& error) {
    std::u16string continued;
    std::int32_t at = static_cast<std::int32_t>(index_ - 1);
    for (;;) {
      rest = Trim(rest);
      bool more = false;
      if (!rest.empty() && rest.back() == u'\\') {
        more = true;
        rest.remove_suffix(1);
      }
      std::size_t i = 0;
      while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == u' ' || rest[i] == u'\t' || rest[i] == u',')) ++i;
        if (i >= rest.size()) break;
        const int hi = HexDigit(rest[i]);
        const int lo = i + 1 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        if (hi < 0 || lo < 0) return Fail(error, at, "hex bytes must be two hex digits each");
        data += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < rest.size() && rest[i] != u',' && rest[i] != u' ' && rest[i] != u'\t') {
          return Fail(error, at, "hex bytes must be separated by commas");
        }
      }
      if (!more) return true;
      if (index_ >= lines_.size()) return true;  // a '\' on the last line: nothing follows
      at = static_cast<std::int32_t>(index_);
      continued = Text(index_++);
      rest = continued;
    }
  }

  bool ParseValue(std::u16string_view l, Key* key, std::int32_t at, ParseError& error) {
    std::size_t pos = 0;
    std::string what;
    Value value;
    if (l[0] == u'@') {
      pos = 1;
    } else if (!ParseQuoted(l, pos, value.name, what)) {
      return Fail(error, at, "value name " + what);
    }
    while (pos < l.size() && (l[pos] == u' ' || l[pos] == u'\t')) ++pos;
    if (pos >= l.size() || l[pos] != u'=') {
      return Fail(error, at, "expected '=' after the value name");
    }
    std::u16string_view rest = Trim(l.substr(pos + 1));
    if (rest == u"-") {
      if (key != nullptr) key->RemoveValue(value.name);
      return true;
    }
    if (!rest.empty() && rest[0] == u'"') {
      std::size_t end = 0;
      std::u16string text;
      if (!ParseQuoted(rest, end, text, what)) return Fail(error, at, what);
      if (!Trim(rest.substr(end)).empty()) return Fail(error, at, "text after the closing quote");
      value.type = REG_SZ;
      text += u'\0';
      value.data = BytesOf(text);
    } else if (StartsWithAsciiNoCase(rest, "dword:")) {
      std::u16string_view digits = Trim(rest.substr(6));
      if (digits.empty() || digits.size() > 8) {
        return Fail(error, at, "dword: needs 1 to 8 hex digits");
      }
      DWORD n = 0;
      for (char16_t c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return Fail(error, at, "dword: needs 1 to 8 hex digits");
        n = n * 16 + static_cast<DWORD>(d);
      }
      value.type = REG_DWORD;
      value.data.assign(reinterpret_cast<const char*>(&n), 4);
    } else if (StartsWithAsciiNoCase(rest, "hex:")) {
      value.type = REG_BINARY;
      if (!ParseHexList(rest.substr(4), value.data, error)) return false;
    } else if (StartsWithAsciiNoCase(rest, "hex(")) {
      std::size_t close = rest.find(u"):");
      if (close == std::u16string_view::npos || close == 4 || close > 12) {
        return Fail(error, at, "hex(N): needs a hex type number");
      }
      DWORD type = 0;
      for (char16_t c : rest.substr(4, close - 4)) {
        const int d = HexDigit(c);
        if (d < 0) return Fail(error, at, "hex(N): needs a hex type number");
        type = type * 16 + static_cast<DWORD>(d);
      }
      value.type = type;
      if (!ParseHexList(rest.substr(close + 2), value.data, error)) return false;
      // Version 5 files hold the texts of these types as UTF-16, as the
      // registry does; REGEDIT4 files (and an odd number of bytes) hold
      // 8-bit text in the machine's code page.
      if (IsTextType(type) && (!out_.version5 || value.data.size() % 2 != 0)) {
        value.data = StoredFromAnsi(type, value.data, codePage_);
      }
    } else {
      return Fail(error, at, "unknown value form (expected \"text\", dword:, hex: or hex(N):)");
    }
    value.line = at;
    value.lineCount = static_cast<std::int32_t>(index_) - at;
    if (key != nullptr) key->values.push_back(std::move(value));
    return true;
  }

  // The lines the parsed registry holds: they go when their key or value
  // goes; all others stay.
  void MarkOwned(ParseError&) {
    for (Key& root : out_.roots) Mark(root);
    // The sections of keys deleted further on: the keys above them that
    // they make, as far as the registry holds them.
    for (const std::int32_t h : headers_) {
      SourceFile::Line& line = lines_[static_cast<std::size_t>(h)];
      if (line.owned) continue;
      // Read again: it parsed once, so it parses now.
      const std::u16string text = Text(static_cast<std::size_t>(h));
      const std::u16string_view l = Trim(text);
      int root = -1;
      std::vector<std::u16string_view> parts;
      ParseError ignored;
      if (!SplitKeyName(l.substr(1, l.size() - 2), root, parts, ignored, h)) continue;
      SourceFile::KeyPath parent{root, {}};
      const Key* at = &out_.roots[root];
      for (std::u16string_view name : parts) {
        at = at->Child(name);
        if (at == nullptr) break;
        parent.names.push_back(at->name);
      }
      // A root key always stays, and so does the key HKEY_CLASSES_ROOT shows.
      if (parent.names.size() <= viewParts_) continue;
      line.deadParent = static_cast<std::int32_t>(out_.source.deadParents.size());
      out_.source.deadParents.push_back(std::move(parent));
    }
  }
  void Mark(const Key& key) {
    for (std::int32_t s : key.sections) {
      lines_[static_cast<std::size_t>(s)].owned = true;
      lines_[static_cast<std::size_t>(s)].header = true;
    }
    for (const Value& v : key.values) {
      for (std::int32_t i = 0; i < v.lineCount; ++i) {
        lines_[static_cast<std::size_t>(v.line + i)].owned = true;
      }
    }
    for (const auto& child : key.keys) Mark(*child);
  }

  std::string_view bytes_;
  Registry& out_;
  std::vector<SourceFile::Line>& lines_;
  UINT codePage_;
  std::size_t index_ = 0;
  std::vector<std::int32_t> headers_;  // the "[...]" lines of keys, in file order
  // How many of the parts the last SplitKeyName gave stand for
  // HKEY_CLASSES_ROOT itself (0 for a key of another root).
  std::size_t viewParts_ = 0;
};

// ---------------------------------------------------------------------------
// Writing.

class Writer {
 public:
  Writer(const Registry& registry, UINT codePage)
      : registry_(registry), source_(registry.source), codePage_(codePage) {
    nl_ = source_.crlf ? u"\r\n" : u"\n";
  }

  std::string Write() {
    owned_.assign(source_.lines.size(), false);
    for (int i = 0; i < kRootKeyCount; ++i) {
      std::u16string path(kRootKeyNames[i].name,
                          kRootKeyNames[i].name + std::strlen(kRootKeyNames[i].name));
      Walk(registry_.roots[i], path, true);
    }
    if (source_.headerLine < 0) {
      // A file made anew.
      if (registry_.encoding == Encoding::kUtf16) out_ = "\xFF\xFE";
      if (registry_.encoding == Encoding::kUtf8Bom) out_ = "\xEF\xBB\xBF";
      Emit(registry_.version5 ? kHeader5 : kHeader4);
      Emit(nl_);
      Emit(nl_);
      Emit(tail_);
      return std::move(out_);
    }
    // The byte-order mark, as the file had it.
    out_.assign(source_.bytes, 0, source_.lines.empty() ? 0 : source_.lines[0].begin);
    std::vector<bool> droppedSection(source_.lines.size(), false);
    for (std::size_t i = 0; i < source_.lines.size(); ++i) {
      const SourceFile::Line& line = source_.lines[i];
      bool drop = (line.owned && !owned_[i]) || (line.deadParent >= 0 && !Holds(line.deadParent));
      if (drop && (line.header || line.deadParent >= 0)) droppedSection[i] = true;
      // The comments and blank lines of a deleted key's section go with it.
      if (!line.owned && line.section >= 0 &&
          droppedSection[static_cast<std::size_t>(line.section)]) {
        drop = true;
      }
      if (!drop) {
        auto replaced = replace_.find(static_cast<std::int32_t>(i));
        if (replaced != replace_.end()) {
          Emit(replaced->second);
          Emit(nl_);
        } else {
          out_.append(source_.bytes, line.begin, line.end - line.begin);
        }
      }
      auto inserted = inserts_.find(static_cast<std::int32_t>(i));
      if (inserted != inserts_.end()) {
        EndLine();
        Emit(inserted->second);
      }
    }
    if (!tail_.empty()) {
      EndLine();
      if (!EndsWithBlankLine()) Emit(nl_);
      Emit(tail_);
    }
    return std::move(out_);
  }

 private:
  void Walk(const Key& key, std::u16string& path, bool isRoot) {
    if (key.isVolatile) return;
    for (std::int32_t s : key.sections) owned_[static_cast<std::size_t>(s)] = true;
    std::u16string fresh;
    for (const Value& v : key.values) {
      if (v.line >= 0 && !v.changed) {
        for (std::int32_t i = 0; i < v.lineCount; ++i) {
          owned_[static_cast<std::size_t>(v.line + i)] = true;
        }
      } else if (v.line >= 0) {
        owned_[static_cast<std::size_t>(v.line)] = true;
        replace_[v.line] = ValueText(v);
      } else if (!key.sections.empty()) {
        std::u16string& at = inserts_[key.appendAfter];
        at += ValueText(v);
        at += nl_;
      } else {
        fresh += ValueText(v);
        fresh += nl_;
      }
    }
    bool writtenChild = false;
    for (const auto& child : key.keys) writtenChild = writtenChild || !child->isVolatile;
    // A key is in the file through its own section, or through a subkey's;
    // one the file never named needs neither while it holds nothing.
    if (key.sections.empty() && (!fresh.empty() || (!isRoot && !key.implied && !writtenChild))) {
      tail_ += u'[';
      tail_ += path;
      tail_ += u']';
      tail_ += nl_;
      tail_ += fresh;
      tail_ += nl_;
    }
    for (const auto& child : key.keys) {
      if (child->isVolatile) continue;
      const std::size_t size = path.size();
      path += u'\\';
      path += child->name;
      Walk(*child, path, false);
      path.resize(size);
    }
  }

  // Whether the registry still holds the key a deleted key's section
  // depends on (read again, the section would make it anew).
  bool Holds(std::int32_t deadParent) const {
    const SourceFile::KeyPath& path = source_.deadParents[static_cast<std::size_t>(deadParent)];
    const Key* at = &registry_.roots[path.root];
    for (const std::u16string& name : path.names) {
      at = at->Child(name);
      if (at == nullptr || at->isVolatile) return false;
    }
    return true;
  }

  bool Representable(std::u16string_view text) const {
    if (registry_.encoding != Encoding::kAnsi || IsAscii(text)) return true;
    bool lossy = false;
    Narrow(text, codePage_, &lossy);
    return !lossy;
  }

  static void AppendQuoted(std::u16string& out, std::u16string_view text) {
    out += u'"';
    for (char16_t c : text) {
      if (c == u'\\' || c == u'"') out += u'\\';
      out += c;
    }
    out += u'"';
  }

  bool FitsQuoted(const Value& v) const {
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0) return false;
    const std::u16string units = UnitsOf(v.data);
    if (units.back() != u'\0') return false;
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
      const char16_t c = units[i];
      if (c == u'\0' || c == u'\r' || c == u'\n') return false;
    }
    return Representable(std::u16string_view(units).substr(0, units.size() - 1));
  }

  // Hex bytes wrapped as regedit wraps them, so that big values stay readable.
  void AppendHex(std::u16string& out, std::string_view bytes, std::size_t column) const {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      out += static_cast<char16_t>(kDigits[b >> 4]);
      out += static_cast<char16_t>(kDigits[b & 15]);
      column += 2;
      if (i + 1 < bytes.size()) {
        out += u',';
        ++column;
        if (column > 75) {
          out += u'\\';
          out += nl_;
          out += u"  ";
          column = 2;
        }
      }
    }
  }

  std::u16string ValueText(const Value& v) const {
    std::u16string out;
    if (v.name.empty()) {
      out += u'@';
    } else {
      AppendQuoted(out, v.name);
    }
    out += u'=';
    if (FitsQuoted(v)) {
      const std::u16string units = UnitsOf(v.data);
      AppendQuoted(out, std::u16string_view(units).substr(0, units.size() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      DWORD n = 0;
      std::memcpy(&n, v.data.data(), 4);
      char digits[16];
      std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(n));
      for (const char* c = digits; *c != '\0'; ++c) out += static_cast<char16_t>(*c);
    } else {
      std::string bytes = v.data;
      char prefix[24];
      if (v.type == REG_BINARY) {
        std::snprintf(prefix, sizeof prefix, "hex:");
      } else {
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(v.type));
        if (!registry_.version5 && IsTextType(v.type)) {
          bytes = AnsiFromStored(v.type, bytes, codePage_);
        }
      }
      for (const char* c = prefix; *c != '\0'; ++c) out += static_cast<char16_t>(*c);
      AppendHex(out, bytes, out.size());
    }
    return out;
  }

  void Emit(std::u16string_view text) { out_ += Encode(text, registry_.encoding, codePage_); }

  bool EndsWith(std::u16string_view text) const {
    const std::string bytes = Encode(text, registry_.encoding, codePage_);
    return out_.size() >= bytes.size() &&
           out_.compare(out_.size() - bytes.size(), bytes.size(), bytes) == 0;
  }

  // A line written anew never continues the file's last line.
  // (A last line that ends in a bare CR gets the LF that makes it a CR LF.)
  void EndLine() {
    if (out_.empty() || EndsWith(u"\n") || out_.size() <= source_.lines[0].begin) return;
    Emit(EndsWith(u"\r") ? u"\n" : nl_);
  }

  bool EndsWithBlankLine() const {
    return EndsWith(u"\n\n") || EndsWith(u"\n\r\n") || out_.size() <= source_.lines[0].begin;
  }

  const Registry& registry_;
  const SourceFile& source_;
  UINT codePage_;
  std::u16string nl_;
  std::vector<bool> owned_;
  std::unordered_map<std::int32_t, std::u16string> replace_;
  std::unordered_map<std::int32_t, std::u16string> inserts_;
  std::u16string tail_;
  std::string out_;
};

}  // namespace

Key& ClassesKey(Registry& registry) {
  Key* at = &registry.roots[kLocalMachine];
  for (std::u16string_view part : kClassesPath) {
    Key* next = at->Child(part);
    if (next == nullptr) {
      next = &at->AddChild(part);
      next->implied = true;
    }
    at = next;
  }
  return *at;
}

bool ParseRegistry(std::string_view bytes, UINT codePage, Registry& out, ParseError& error) {
  out = Registry{};
  std::size_t start = 0;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    out.encoding = Encoding::kUtf16;
    start = 2;
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    out.encoding = Encoding::kUtf8Bom;
    start = 3;
  }
  out.source.bytes.assign(bytes);
  SplitLines(out.source.bytes, start, out.encoding, out.source.lines);
  if (!out.source.lines.empty()) {
    // The first line tells how the file ends its lines.
    const SourceFile::Line& first = out.source.lines[0];
    const std::u16string text = UnitsOrBytes(
        std::string_view(out.source.bytes).substr(first.begin, first.end - first.begin),
        out.encoding);
    out.source.crlf = !(text.size() >= 1 && text.back() == u'\n' &&
                        (text.size() < 2 || text[text.size() - 2] != u'\r'));
  }
  if (!Parser(out.source.bytes, out, codePage).Parse(error)) {
    out = Registry{};
    return false;
  }
  return true;
}

std::string WriteRegistry(const Registry& registry, UINT codePage) {
  return Writer(registry, codePage).Write();
}

}  // namespace platform::regtext
