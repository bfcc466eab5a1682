// Queries over one level of a property tree whose children carry kind codes
// (bits 8 to 15 of their flags), as the values of a system query are filled
// in: children picked by kind, position and name, a child's value without
// its surrounding quotes, and a value read as a number.
//
// They live with the tree rather than with the platform and file
// information library: they are operations on tree nodes, and the tree's
// library already builds on that one (it takes texts from its string table
// and its text fields), so the dependency can only go this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "props/property_tree.h"

namespace velnaro {

/// The kinds the queries select by, as flags values (flags & 0xFF00).
constexpr std::uint32_t kKind04 = 0x0400;
constexpr std::uint32_t kKind08 = 0x0800;
constexpr std::uint32_t kKind10 = 0x1000;

/// Removes, clears and destroys every child whose kind is not 0x04, keeping
/// the others in order. Returns the number kept.
std::size_t KeepKind04Children(PropertyNode& node);

/// The child at `position` (from 0), or null.
PropertyNode* GetChildAt(const PropertyNode& node, std::size_t position);

/// The `n`-th child (from 0) of kind `kind` (a flags value), or null.
PropertyNode* GetNthChildOfKind(const PropertyNode& node, std::size_t n, std::uint32_t kind);
PropertyNode* GetNthKind04Child(const PropertyNode& node, std::size_t n);
PropertyNode* GetNthKind08Child(const PropertyNode& node, std::size_t n);
PropertyNode* GetNthKind10Child(const PropertyNode& node, std::size_t n);

/// The first child of kind `kind` whose name equals `name` exactly, or null.
PropertyNode* FindChildOfKind(const PropertyNode& node, std::string_view name, std::uint32_t kind);
PropertyNode* FindKind04Child(const PropertyNode& node, std::string_view name);
PropertyNode* FindKind08Child(const PropertyNode& node, std::string_view name);
PropertyNode* FindKind10Child(const PropertyNode& node, std::string_view name);

/// A value as the queries give it: without the double quotes that begin and
/// end it (a lone double quote becomes empty), then without white space at
/// either end.
std::string NormalizeQueryValue(std::string_view value);

/// The normalised value of the first child of that kind and name; empty
/// when there is none.
std::string GetChildValueOfKind(const PropertyNode& node, std::string_view name,
                                std::uint32_t kind);
std::string GetKind04Value(const PropertyNode& node, std::string_view name);
std::string GetKind08Value(const PropertyNode& node, std::string_view name);

/// The first double-quoted string inside the normalised kind-0x10 value (at
/// most 1023 bytes), or empty when it holds none.
std::string GetKind10FirstString(const PropertyNode& node, std::string_view name);

/// The first blank-separated field of the kind-0x08 value as a decimal
/// number (leading white space and a sign allowed, digits up to the first
/// other character; beyond the 32-bit range it stops at the nearest bound);
/// 0 when there is no such child or no digits. Writes "Get WMI Query Value
/// DWORD" and "Return" to the debug log.
std::int32_t GetWmiQueryValueDword(const PropertyNode& node, std::string_view name);

}  // namespace velnaro
