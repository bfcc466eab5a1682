// The number reader of the tree queries. It traces through the library's
// debug log, so it lives apart from the other queries: a program that uses
// only those does not need the log sinks linked in.
#include <cstdlib>

#include "props/property_queries.h"
#include "sysinfo/log_sinks.h"
#include "sysinfo/text_fields.h"

namespace velnaro {

std::int32_t GetWmiQueryValueDword(const PropertyNode& node, std::string_view name) {
  WriteDebugLog("Get WMI Query Value DWORD");
  const std::string v = GetKind08Value(node, name);
  char field[1024];
  std::int32_t number = 0;
  if (GetField(v.c_str(), " ", 0, field, sizeof field) > 0) {
    // strtol takes exactly the form wanted: white space, a sign, digits up
    // to the first other character; out of range it gives the bound.
    const long long parsed = std::strtoll(field, nullptr, 10);
    if (parsed > INT32_MAX) {
      number = INT32_MAX;
    } else if (parsed < INT32_MIN) {
      number = INT32_MIN;
    } else {
      number = static_cast<std::int32_t>(parsed);
    }
  }
  WriteDebugLog("Return");
  return number;
}

}  // namespace velnaro
