// Text laid out as printf lays it out, for the commands that gather their
// lines into one text before it is written.
#pragma once

#include <string>

namespace velnaro::cli {

/// `format` with its arguments filled in as std::printf fills them. An
/// invalid format gives an empty text.
std::string Formatted(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace velnaro::cli
