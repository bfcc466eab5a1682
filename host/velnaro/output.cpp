#include "host/velnaro/output.h"

#include "host/common/standard_streams.h"
#include "host/common/terminal_text.h"

namespace velnaro::cli {

JsonObject& JsonObject::Key(const char* key) {
  if (body_.size() > 1) body_ += ',';
  body_ += '"';
  body_ += key;
  body_ += "\":";
  return *this;
}

JsonObject& JsonObject::Text(const char* key, std::string_view utf8) {
  Key(key).body_ += JsonString(utf8);
  return *this;
}

JsonObject& JsonObject::MachineText(const char* key, std::string_view ansi) {
  return Text(key, ForJson(ansi));
}

JsonObject& JsonObject::HostText(const char* key, std::string_view host) {
  return Text(key, HostTextForJson(host));
}

JsonObject& JsonObject::Number(const char* key, std::uint64_t value) {
  Key(key).body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Bool(const char* key, bool value) {
  Key(key).body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::Null(const char* key) {
  Key(key).body_ += "null";
  return *this;
}

JsonObject& JsonObject::Json(const char* key, std::string_view json) {
  Key(key).body_ += json;
  return *this;
}

JsonObject& JsonObject::TextList(const char* key, const std::vector<std::string>& utf8) {
  Key(key).body_ += '[';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += JsonString(utf8[i]);
  }
  body_ += ']';
  return *this;
}

JsonObject& JsonObject::Array(const char* key, const JsonArray& array) {
  return Json(key, array.str());
}

JsonArray& JsonArray::Json(std::string_view json) {
  if (body_.size() > 1) body_ += ',';
  body_ += json;
  return *this;
}

void WriteOut(std::string_view text) {
  WriteStandard(StandardStream::kOutput, text);
}

void WriteErr(std::string_view text) {
  WriteStandard(StandardStream::kError, text);
}

void FlushOut() {
  FlushStandard(StandardStream::kOutput);
}

void WriteOut(const JsonObject& object) {
  WriteOut(object.str() + "\n");
}

}  // namespace velnaro::cli
