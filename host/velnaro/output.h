// What the program writes on standard output: one JSON object a command, or
// text lines. Every text passes the filters of terminal_text.h on its way,
// chosen by where it comes from (the machine, the system, the program), so
// the bytes written are the same UTF-8 on every system. To a console they go
// as characters (host/common/standard_streams.h), JSON too: a console keeps
// characters, not bytes, and UTF-8 bytes read in the console's code page
// would show another text than the one a pipe or a file receives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velnaro::cli {

class JsonArray;

/// One JSON object, its members in the order they are added. Keys are the
/// program's own ASCII names and are written as they are.
class JsonObject {
 public:
  /// A member holding text already in UTF-8 (the program's own).
  JsonObject& Text(const char* key, std::string_view utf8);
  /// A member holding text of the machine's code page (firmware, registry,
  /// the maker's files).
  JsonObject& MachineText(const char* key, std::string_view ansi);
  /// A member holding text of the system's own (a path).
  JsonObject& HostText(const char* key, std::string_view host);
  JsonObject& Number(const char* key, std::uint64_t value);
  JsonObject& Bool(const char* key, bool value);
  JsonObject& Null(const char* key);
  /// A member whose value is JSON already (a nested object).
  JsonObject& Json(const char* key, std::string_view json);
  /// A member holding an array.
  JsonObject& Array(const char* key, const JsonArray& array);
  /// A member holding a list of UTF-8 texts.
  JsonObject& TextList(const char* key, const std::vector<std::string>& utf8);

  /// The object as JSON, without a line end.
  std::string str() const { return body_ + "}"; }

 private:
  JsonObject& Key(const char* key);
  std::string body_ = "{";
};

/// A JSON array, its elements in the order they are added.
class JsonArray {
 public:
  JsonArray& Add(const JsonObject& object) { return Json(object.str()); }
  /// An element that is JSON already.
  JsonArray& Json(std::string_view json);

  /// The array as JSON.
  std::string str() const { return body_ + "]"; }

 private:
  std::string body_ = "[";
};

/// Writes UTF-8 `text` to standard output as it is (no conversion of line
/// ends on any system; to a console as its characters). Errors of standard
/// output are ignored.
void WriteOut(std::string_view text);

/// WriteOut to standard error.
void WriteErr(std::string_view text);

/// Hands what standard output holds to the system, so that standard error
/// written after it comes after it in a stream that takes both.
void FlushOut();

/// Writes the object and a line end to standard output.
void WriteOut(const JsonObject& object);

}  // namespace velnaro::cli
