// Queries over the children of a property tree by kind, position and name.
#include "props/property_queries.h"

#include "sysinfo/text_fields.h"

namespace velnaro {

namespace {

bool IsOfKind(const PropertyNode& child, std::uint32_t kind) {
  return (child.Flags() & kKindMask) == kind;
}

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

std::size_t KeepKind04Children(PropertyNode& node) {
  return node.RemoveChildrenIf([](const PropertyNode& c) { return !IsOfKind(c, kKind04); });
}

PropertyNode* GetChildAt(const PropertyNode& node, std::size_t position) {
  return position < node.ChildCount() ? node.Children()[position].get() : nullptr;
}

PropertyNode* GetNthChildOfKind(const PropertyNode& node, std::size_t n, std::uint32_t kind) {
  for (const auto& child : node.Children()) {
    if (IsOfKind(*child, kind) && n-- == 0) return child.get();
  }
  return nullptr;
}

PropertyNode* GetNthKind04Child(const PropertyNode& node, std::size_t n) {
  return GetNthChildOfKind(node, n, kKind04);
}
PropertyNode* GetNthKind08Child(const PropertyNode& node, std::size_t n) {
  return GetNthChildOfKind(node, n, kKind08);
}
PropertyNode* GetNthKind10Child(const PropertyNode& node, std::size_t n) {
  return GetNthChildOfKind(node, n, kKind10);
}

PropertyNode* FindChildOfKind(const PropertyNode& node, std::string_view name, std::uint32_t kind) {
  for (const auto& child : node.Children()) {
    if (IsOfKind(*child, kind) && child->Name() == name) return child.get();
  }
  return nullptr;
}

PropertyNode* FindKind04Child(const PropertyNode& node, std::string_view name) {
  return FindChildOfKind(node, name, kKind04);
}
PropertyNode* FindKind08Child(const PropertyNode& node, std::string_view name) {
  return FindChildOfKind(node, name, kKind08);
}
PropertyNode* FindKind10Child(const PropertyNode& node, std::string_view name) {
  return FindChildOfKind(node, name, kKind10);
}

std::string NormalizeQueryValue(std::string_view value) {
  if (!value.empty() && value.front() == '"' && value.back() == '"') {
    value = value.size() == 1 ? std::string_view() : value.substr(1, value.size() - 2);
  }
  const std::size_t first = value.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = value.find_last_not_of(kWhiteSpace);
  return std::string(value.substr(first, last - first + 1));
}

std::string GetChildValueOfKind(const PropertyNode& node, std::string_view name,
                                std::uint32_t kind) {
  const PropertyNode* child = FindChildOfKind(node, name, kind);
  return child != nullptr ? NormalizeQueryValue(child->Value()) : std::string();
}

std::string GetKind04Value(const PropertyNode& node, std::string_view name) {
  return GetChildValueOfKind(node, name, kKind04);
}
std::string GetKind08Value(const PropertyNode& node, std::string_view name) {
  return GetChildValueOfKind(node, name, kKind08);
}

std::string GetKind10FirstString(const PropertyNode& node, std::string_view name) {
  const std::string v = GetChildValueOfKind(node, name, kKind10);
  char buffer[1024];
  if (GetQuotedString(v.c_str(), 0, buffer, sizeof buffer) > 0) return buffer;
  return {};
}

}  // namespace velnaro
