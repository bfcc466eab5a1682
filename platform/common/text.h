// Small text helpers shared by both backends and the file formats they read.
// Not part of the layer's interface: nothing outside platform/ includes this.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace platform::common {

// The names compare as in the layer's interface (platform/text.h).
using platform::EqualsNoCase;

/// Whether `text` begins with `prefix`, without regard to case.
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

/// Removes blanks (space, tab) at both ends.
inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace platform::common
