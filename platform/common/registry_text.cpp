// The registry's text file format: parsing a whole file into keys and values
// and writing them back, the same on both systems.
#include "platform/registry_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/common/text.h"
#include "platform/registry.h"

namespace platform::regtext {

using common::EqualsNoCase;
using common::StartsWithNoCase;
using common::Trim;

const RootKeyName kRootKeyNames[kRootKeyCount] = {
    {"HKEY_CLASSES_ROOT", "HKCR"}, {"HKEY_CURRENT_USER", "HKCU"},   {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_USERS", "HKU"},         {"HKEY_CURRENT_CONFIG", "HKCC"},
};

Key* Key::Child(std::string_view childName) {
  for (auto& k : keys) {
    if (EqualsNoCase(k->name, childName)) return k.get();
  }
  return nullptr;
}

const Key* Key::Child(std::string_view childName) const {
  return const_cast<Key*>(this)->Child(childName);
}

Key& Key::AddChild(std::string_view childName) {
  if (Key* existing = Child(childName)) return *existing;
  keys.push_back(std::make_unique<Key>());
  keys.back()->name = childName;
  return *keys.back();
}

Value* Key::FindValue(std::string_view valueName) {
  for (Value& v : values) {
    if (EqualsNoCase(v.name, valueName)) return &v;
  }
  return nullptr;
}

const Value* Key::FindValue(std::string_view valueName) const {
  return const_cast<Key*>(this)->FindValue(valueName);
}

bool Key::RemoveValue(std::string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (EqualsNoCase(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

bool Key::RemoveChild(std::string_view childName) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (EqualsNoCase((*it)->name, childName)) {
      keys.erase(it);
      return true;
    }
  }
  return false;
}

namespace {

constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";
constexpr char kHeader4[] = "REGEDIT4";

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// ---------------------------------------------------------------------------
// Reading.

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  Parser(std::string_view text, UINT codePage) : text_(text), codePage_(codePage) {}

  bool Parse(Registry& out, ParseError& error) {
    out = Registry{};
    bool sawHeader = false;
    Key* current = nullptr;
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
        int root = -1;
        std::vector<std::string> parts;
        if (!SplitKeyName(name, root, parts, error)) return false;
        if (!remove && parts.size() > kMaxKeyDepth) {
          return Fail(error, "key nested more than " + std::to_string(kMaxKeyDepth) +
                                 " levels below its root key");
        }
        if (remove) {
          RemoveKey(out.roots[root], parts);
          current = nullptr;
          deleted = true;
        } else {
          current = &out.roots[root];
          for (const std::string& part : parts) current = &current->AddChild(part);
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

  bool SplitKeyName(std::string_view name, int& root, std::vector<std::string>& parts,
                    ParseError& error) {
    std::size_t slash = name.find('\\');
    std::string_view top = name.substr(0, slash);
    for (int i = 0; i < kRootKeyCount; ++i) {
      if (EqualsNoCase(top, kRootKeyNames[i].name) ||
          EqualsNoCase(top, kRootKeyNames[i].shortName)) {
        root = i;
      }
    }
    if (root < 0) return Fail(error, "unknown root key \"" + std::string(top) + "\"");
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

  static void RemoveKey(Key& root, const std::vector<std::string>& parts) {
    if (parts.empty()) return;  // a whole predefined key cannot go
    Key* parent = &root;
    for (std::size_t i = 0; i + 1 < parts.size() && parent != nullptr; ++i) {
      parent = parent->Child(parts[i]);
    }
    if (parent != nullptr) parent->RemoveChild(parts.back());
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

  bool ParseValue(std::string_view l, Key* key, bool version5, ParseError& error) {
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
    Value value;
    value.name = std::move(name);
    if (rest == "-") {
      if (key != nullptr) key->RemoveValue(value.name);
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
      if (version5 && IsTextType(type) && value.data.size() % 2 == 0) {
        value.data = Utf16ToAnsi(value.data, codePage_);
      }
    } else {
      return Fail(error, "unknown value form (expected \"text\", dword:, hex: or hex(N):)");
    }
    if (key != nullptr) key->values.push_back(std::move(value));
    return true;
  }

  std::string_view text_;
  UINT codePage_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

// ---------------------------------------------------------------------------
// Writing.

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

bool FitsQuoted(const Value& v) {
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0') return false;
  for (std::size_t i = 0; i + 1 < v.data.size(); ++i) {
    const char c = v.data[i];
    if (c == '\0' || c == '\r' || c == '\n') return false;
  }
  return true;
}

void WriteValue(std::string& out, const Value& v, bool version5, UINT codePage) {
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
    std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(n));
    out += digits;
  } else {
    std::string bytes = v.data;
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char prefix[24];
      std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(v.type));
      out += prefix;
      if (version5 && IsTextType(v.type)) bytes = AnsiToUtf16(bytes, codePage);
    }
    AppendHex(out, bytes, out.size() - start);
  }
  out += "\r\n";
}

void WriteKey(std::string& out, const Key& key, const std::string& path, bool version5,
              UINT codePage, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\r\n";
    for (const Value& v : key.values) WriteValue(out, v, version5, codePage);
    out += "\r\n";
  }
  for (const auto& child : key.keys) {
    WriteKey(out, *child, path + "\\" + child->name, version5, codePage, false);
  }
}

}  // namespace

bool ParseRegistry(std::string_view bytes, UINT codePage, Registry& out, ParseError& error) {
  Encoding encoding = Encoding::kAnsi;
  std::string converted;
  std::string_view text = bytes;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    encoding = Encoding::kUtf16;
    converted = Utf16ToAnsi(bytes.substr(2), codePage);
    text = converted;
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = Encoding::kUtf8Bom;
    text = bytes.substr(3);
  }
  if (!Parser(text, codePage).Parse(out, error)) {
    out = Registry{};
    return false;
  }
  out.encoding = encoding;
  return true;
}

std::string WriteRegistry(const Registry& registry, UINT codePage) {
  std::string out = registry.version5 ? kHeader5 : kHeader4;
  out += "\r\n\r\n";
  for (int i = 0; i < kRootKeyCount; ++i) {
    WriteKey(out, registry.roots[i], kRootKeyNames[i].name, registry.version5, codePage, true);
  }
  if (registry.encoding == Encoding::kUtf16) return "\xFF\xFE" + AnsiToUtf16(out, codePage);
  if (registry.encoding == Encoding::kUtf8Bom) return "\xEF\xBB\xBF" + out;
  return out;
}

}  // namespace platform::regtext
