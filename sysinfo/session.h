// Session, environment, resource-text and window routines: remote sessions,
// the Terminal Server edition, the Windows folder, texts from the module's
// own string table and from the system's message table, late-bound drawing
// and window calls, and a message pump.
#pragma once

#include <string>

namespace velnaro {

/// 1 when the environment's CLIENTNAME is set, not empty, and differs from
/// COMPUTERNAME (an unset one counts as empty) once trailing white space is
/// removed from both and both are upper-cased (double-byte characters kept
/// whole); values are read whole, whatever their length. 0 otherwise.
int IsRemoteClientSession();

/// 1 on the NT 4 Terminal Server edition: NT 4 server whose HKLM
/// "System\CurrentControlSet\Control\ProductOptions" "ProductSuite" list
/// begins with "Terminal Server" (later entries are not looked at). 0 on any
/// other system, and when the value cannot be read.
int IsTerminalServerEdition();

/// The system's Windows folder into `buffer` (at most `capacity` - 1
/// characters and a NUL); on the NT 4 Terminal Server edition the expansion
/// of "%windir%" instead. Returns the folder's length as the system reports
/// it (larger than `capacity` when the buffer is too small), 0 on failure.
int GetWindowsFolder(char* buffer, int capacity);

/// String `id` of the module's own string table into `buffer`, cut to
/// `capacity` - 1 characters. 1 and the text when the table holds `id`; 0
/// and the buffer untouched otherwise.
int LoadResourceText(char* buffer, int capacity, unsigned id);

/// String `id` in one module-wide 1024-byte buffer (at most 1023
/// characters), empty when the table lacks it. Every call overwrites the
/// buffer; not for concurrent use.
const char* LoadResourceTextShared(unsigned id);

/// String `id` as a string object, empty when the table lacks it.
std::string LoadResourceString(unsigned id);

}  // namespace velnaro
