// A table of names run through the file system, the INI reader and the
// registry of the machine, written the same on both systems so that the
// Linux layer's answers can be held against Windows' own (the Windows build
// under Wine): which names are one file, one section and key, one registry
// key, and which are no name.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace velnaro::test {

/// The names of code page 932 that byte scanning gets wrong: every
/// double-byte character whose second byte is '\', '|' or an ASCII letter,
/// then the case pairs of the full-width Latin, Greek and Cyrillic letters.
/// Each once, in that order, as bytes of the code page.
std::vector<std::string> Names932();

/// The single-byte names of code page 1252: the ASCII letters and every byte
/// from 0x80 up (Latin-1's case pairs among them).
std::vector<std::string> Names1252();

/// What the machine answers for `names`, one line a name that is not simply
/// itself ("HEX create=ERROR file=INDEX ini=INDEX key=INDEX"): CreateFileA of
/// a file named by each in one folder, in order (the error, 0 when made),
/// then which name's file opening it finds (its index, or minus the error),
/// which name's section and key GetPrivateProfileStringA finds in an INI file
/// with a section and key of every name (its index, or -1), and which name's
/// registry key RegOpenKeyExA finds among keys made by RegCreateKeyExA of
/// every name in order, below one key (its index, or minus the error of
/// making or opening it). The machine must have the names' code page.
std::vector<std::string> AskMachine(const TempPrefix& prefix,
                                    const std::vector<std::string>& names);

/// Compares `answers` with the table of Windows' answers in `referenceFile`
/// (lines starting with '#' are comments), failing the test at each line that
/// differs. With VELNARO_NAMES_TABLE_DIR set, writes the answers there
/// instead, under the reference's file name, for a new reference.
void ExpectAnswers(const std::vector<std::string>& answers, const std::string& referenceFile);

}  // namespace velnaro::test
