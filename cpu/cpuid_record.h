// Recorded processors: the CPUID leaves of a processor written down as text,
// one leaf a line, so that the name tables can be run for processors other
// than the one in use.
#pragma once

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
/// malformed leaf line or a leaf given twice.
bool ParseCpuidRecord(std::string_view text, CpuidLeaves& leaves, CpuidRecordError& error);

/// The record as text in the same form, leaves in ascending order.
std::string FormatCpuidRecord(const CpuidLeaves& leaves);

}  // namespace velnaro
