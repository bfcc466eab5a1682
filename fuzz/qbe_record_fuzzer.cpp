// The firmware area as the module searches it for the maker's record: the
// fuzzed bytes (up to the 65,520 the module copies) in a buffer of exactly
// that size. The search skips ahead from one 'O' to the next; a plain scan
// of every offset must find the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "fuzz/fuzz_check.h"
#include "machine/identity.h"
#include "machine/qbe_reader.h"

namespace {

using velnaro::fuzz::Check;

// The last offset holding the signature, a non-zero length, a zero byte sum
// over that length, and the fixed fields (24 bytes) inside the area; the
// area's size when there is none.
std::size_t LastValidRecord(std::span<const std::uint8_t> area) {
  std::size_t last = area.size();
  for (std::size_t p = 0; p + 24 <= area.size(); ++p) {
    if (std::memcmp(area.data() + p, "Orvanta", 7) != 0) continue;
    const std::size_t length = area[p + 7];
    if (length == 0 || p + length > area.size()) continue;
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += area[p + i];
    if ((sum & 0xFF) == 0) last = p;
  }
  return last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > velnaro::kFirmwareAreaCount) size = velnaro::kFirmwareAreaCount;
  auto copy = std::make_unique<std::uint8_t[]>(size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  const std::span<const std::uint8_t> area(copy.get(), size);

  velnaro::QbeRecord record{0x5A, 0x5A5A, 0x5A5A5A5A, "untouched"};
  const int found = velnaro::FindQbeRecord(area, record);
  const std::size_t expected = LastValidRecord(area);
  Check(found == (expected < size ? 1 : 0));
  if (!found) {
    Check(record.ByteValue == 0x5A && record.WordValue == 0x5A5A &&
          record.DwordValue == 0x5A5A5A5A && std::strcmp(record.Text, "untouched") == 0);
    return 0;
  }
  const std::uint8_t* r = area.data() + expected;
  Check(record.ByteValue == r[9]);
  Check(record.WordValue == (r[18] | r[19] << 8));
  Check(record.DwordValue ==
        (r[20] | r[21] << 8 | r[22] << 16 | static_cast<std::uint32_t>(r[23]) << 24));
  Check(std::memcmp(record.Text, r + 10, std::strlen(record.Text)) == 0);
  Check(std::strlen(record.Text) <= 8);
  return 0;
}
