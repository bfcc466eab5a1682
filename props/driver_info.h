// Driver information: each driver of a list, given by name or by path, found
// in the Windows folders and recorded as a node of a property tree with what
// is known of its file (times, size, link time stamp, versions, language and
// version texts), or as a not-found node.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "props/property_tree.h"

namespace velnaro {

/// GetDriverInfo's mode for a list of paths; any other value is a list of
/// names.
constexpr int kDriverPathList = 1;

/// The string-table numbers of the labels and texts the nodes carry.
constexpr unsigned kStringWriteTime = 2418;
constexpr unsigned kStringSize = 2059;
constexpr unsigned kStringFileVersion = 2419;
constexpr unsigned kStringLanguage = 2420;
constexpr unsigned kStringVersionText = 2034;
constexpr unsigned kStringCompany = 2421;
constexpr unsigned kStringProductName = 2422;
constexpr unsigned kStringComments = 2246;
constexpr unsigned kStringDescription = 2423;
constexpr unsigned kStringNotFound = 2417;
constexpr unsigned kStringNoDrivers = 2678;

/// Appends to `parent` one node for the file at the Windows path `path`:
/// named by the path, with one child per fact that could be read (write
/// time, size, link date, file version, language, version-text numbers,
/// company, copyright, product name, comments, description, in that
/// order). A file that cannot be opened gives a childless node whose value
/// is string 2417 and whose flags have NotFoundFlag. Never fails otherwise:
/// a fact that cannot be read is left out.
void GetDriverInfoCore(PropertyNode& parent, std::string_view path);

/// Appends nodes for the drivers of `list` (items separated by ",", blanks
/// around them ignored). With kDriverPathList every item gives exactly one
/// node: a path found in the Windows folder (under system, system32\drivers
/// or system32, an absolute path, or a path under SYSTEM), the not-found
/// node of the last place looked at, or for an item that starts with "*" a
/// node named by the item with an empty value and no file looked for. With
/// any other mode each item is a driver's name (a service's image path such
/// as "\SystemRoot\System32\drivers\x.sys" too), tried with the extensions
/// "", ".sys", ".drv", ".dll" and ".exe" in its folder and its drivers
/// folder; every file found is recorded once, a name whose files are all
/// missing gives nothing. An empty list gives one child named by string 2678
/// with an empty value.
void GetDriverInfo(PropertyNode& parent, std::string_view list, int mode);

/// 1 when an entry of `list` equals `text` with the ASCII letters of both in
/// upper case (double-byte characters compared as they are), else 0.
int ContainsNoCase(std::string_view text, const std::vector<std::string>& list);

}  // namespace velnaro
