// The disk-ID lookup: the model code in "c:\qzuty\model.hvx", resolved
// through "c:\qzuty\hdid.dat" or the built-in model table.
#pragma once

#include <span>
#include <string_view>

namespace velnaro {

/// One row of the built-in model table.
struct ModelRow {
  const char* Key;   ///< model code
  const char* Name;  ///< marketing name (ANSI code page text)
  const char* Id;    ///< part numbers, separated by "/"
};

/// The built-in model table: rows in search order, ended by the sentinel row
/// whose three texts are "EOF".
std::span<const ModelRow> BuiltInModelTable();

/// Searches `table` in order, up to and including its sentinel row (key
/// "EOF"), for the key equal to `modelCode` byte for byte. 1 with the row's
/// name and ID copied (at most 127 characters each); 0, outputs untouched,
/// when the sentinel is passed without a match.
int LookUpModelTable(std::span<const ModelRow> table, std::string_view modelCode, char (&name)[128],
                     char (&id)[128]);

/// Empties all four texts, then reads the model code from the first line of
/// "c:\qzuty\model.hvx" (the raw line, at most 127 characters, into
/// `scratch`) and resolves it through "c:\qzuty\hdid.dat", or through the
/// built-in table when hdid.dat cannot be opened or read. 1 with `name`, `id`
/// and `ex` filled; 0 with all four empty when model.hvx is missing, empty
/// or unreadable; 0 with `name`, `id` and `ex` empty (and the raw line left in
/// `scratch`) when the code is not found.
int LookUpDiskId(char (&scratch)[128], char (&name)[128], char (&id)[128], char (&ex)[128]);

}  // namespace velnaro
