// A recorded processor as the program reads one: parse the leaf lines, name
// the processor from them (also as a 486 and a 386 without CPUID), and check
// that the record written back reads as the same leaves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cpu/cpu_names.h"
#include "cpu/cpuid.h"
#include "cpu/cpuid_record.h"
#include "fuzz/fuzz_check.h"

namespace {

using velnaro::fuzz::Check;

bool SameLeaves(const velnaro::CpuidLeaves& a, const velnaro::CpuidLeaves& b) {
  if (a.leaves.size() != b.leaves.size()) return false;
  for (auto ia = a.leaves.begin(), ib = b.leaves.begin(); ia != a.leaves.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.eax != ib->second.eax ||
        ia->second.ebx != ib->second.ebx || ia->second.ecx != ib->second.ecx ||
        ia->second.edx != ib->second.edx) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velnaro::CpuidLeaves leaves;
  velnaro::CpuidRecordError error;
  if (!velnaro::ParseCpuidRecord(text, leaves, error)) {
    // Line 0: the text as a whole (it holds no leaf line).
    Check(leaves.leaves.empty() && error.line >= 0 && !error.what.empty());
    return 0;
  }
  velnaro::NameCpu(leaves);
  velnaro::BrandString(leaves);
  velnaro::CpuidLeaves again;
  Check(velnaro::ParseCpuidRecord(velnaro::FormatCpuidRecord(leaves), again, error));
  Check(SameLeaves(leaves, again));

  leaves.idChangeable = false;
  const velnaro::CpuNames i486 = velnaro::NameCpu(leaves);
  Check(i486.processor == "i80486");
  leaves.alignmentCheckChangeable = false;
  const velnaro::CpuNames i386 = velnaro::NameCpu(leaves);
  Check(i386.processor == "i80386");
  return 0;
}
