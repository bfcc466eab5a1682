// The forms of the tree's operations that take texts from the module's string
// table. They live apart from the tree itself so that a program that builds
// trees from plain texts does not need the string table linked in.
#include "props/property_tree.h"
#include "sysinfo/session.h"

namespace velnaro {

namespace {

// The string as the library reads it: into a 1024-byte buffer, so at most
// 1023 bytes; empty when the table lacks it.
std::string TableText(unsigned id) {
  char buffer[1024];
  if (LoadResourceText(buffer, sizeof buffer, id) == 0) return {};
  return buffer;
}

}  // namespace

PropertyNode* PropertyNode::AddChild(unsigned nameId, unsigned valueId) {
  return AddChild(TableText(nameId), TableText(valueId));
}

PropertyNode* PropertyNode::AddChild(unsigned nameId, std::string_view value) {
  return AddChild(TableText(nameId), value);
}

PropertyNode* PropertyNode::AddChildOr(unsigned nameId, unsigned valueId,
                                       std::string_view fallback) {
  return AddChildOr(TableText(nameId), TableText(valueId), fallback);
}

PropertyNode* PropertyNode::AddChildOr(unsigned nameId, std::string_view value,
                                       std::string_view fallback) {
  return AddChildOr(TableText(nameId), value, fallback);
}

int PropertyNode::SetNameFromString(unsigned id) {
  SetName(TableText(id));
  return 1;
}

int PropertyNode::SetValueFromString(unsigned id) {
  SetValue(TableText(id));
  return 1;
}

std::unique_ptr<PropertyNode> AddProperty(unsigned nameId, unsigned valueId) {
  return AddProperty(TableText(nameId), TableText(valueId));
}

std::unique_ptr<PropertyNode> AddProperty(unsigned nameId, std::string_view value) {
  return AddProperty(TableText(nameId), value);
}

PropertyNode* AddProperty(PropertyNode& parent, unsigned nameId, unsigned valueId) {
  return parent.AddChild(nameId, valueId);
}

PropertyNode* AddProperty(PropertyNode& parent, unsigned nameId, std::string_view value) {
  return parent.AddChild(nameId, value);
}

}  // namespace velnaro
