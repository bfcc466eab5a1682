// Recorded processors: the CPUID leaves of a processor written down as text,
// one leaf a line, so that the name tables can be run for processors other
// than the one in use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cpu/cpuid.h"

namespace velnaro {

/// Where a record does not parse: the line (from 1) and what is wrong.
struct CpuidRecordError {
  int line = 0;
  std::string what;
};

/// Reads the leaf lines of `text` into `leaves`: each line whose first word
/// is "CPUID" reads "CPUID LEAF: EAX-EBX-ECX-EDX", every number hexadecimal
/// of 1 to 8 digits ("CPUID 80000002: 20202020-20202020-20202020-20202020").
/// Every other line is ignored; a leaf the text does not give reads as zeros.
/// False, with the first wrong line in `error` and `leaves` untouched, for a
/// malformed leaf line, a leaf given twice, or a NUL byte (the text is not a
/// record but some binary file); and, with line 0, for a text without a
/// single leaf line, which records no processor at all.
bool ParseCpuidRecord(std::string_view text, CpuidLeaves& leaves, CpuidRecordError& error);

/// The largest record file read: a record is a few hundred bytes.
constexpr std::size_t kMaxCpuidRecordFile = 1u << 20;

/// Reads the record file at the host path `path` and parses it. False, with
/// `leaves` untouched and `message` naming the file, when it cannot be read
/// ("PATH: is a directory", "is not a regular file", "is larger than N
/// bytes", "cannot be read: REASON") or does not parse ("PATH:LINE: what",
/// "PATH: what" for line 0).
bool ReadCpuidRecordFile(const std::string& path, CpuidLeaves& leaves, std::string& message);

/// The record as text in the same form, leaves in ascending order.
std::string FormatCpuidRecord(const CpuidLeaves& leaves);

}  // namespace velnaro
