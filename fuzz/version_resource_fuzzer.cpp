// The version-resource reader: the fuzzed bytes as a PE image to
// DecodeVersionResource. What it decodes is laid out as the block the "A"
// version calls fill (code page 932 or 1252, by the first byte's low bit),
// and every value it holds is asked back through the block's lookup.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/common/version_resource.h"
#include "platform/version_info.h"

namespace {

using namespace platform;
using velnaro::fuzz::Check;

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// A value the lookup gave lies inside the block, and a text ends with its
// NUL inside it too.
void CheckInside(const std::vector<std::uint8_t>& block, const std::uint8_t* value, UINT length,
                 bool text) {
  const std::uint8_t* end = block.data() + block.size();
  Check(value >= block.data() && value <= end);
  Check(static_cast<std::size_t>(end - value) >= length);
  if (text) Check(std::memchr(value, 0, static_cast<std::size_t>(end - value)) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const auto decoded = DecodeVersionResource(image, size > 0 && (data[0] & 2) ? 0x0411 : 0x0409);
  if (!decoded) return 0;
  // The resource alone decodes to the same.
  const auto again = common::DecodeVersionBlock(decoded->raw);
  Check(again.has_value());
  Check(again->stringTables.size() == decoded->stringTables.size());
  Check(again->translations == decoded->translations);

  const UINT codePage = (data[0] & 1) ? 932 : 1252;
  std::vector<std::uint8_t> block(common::VersionInfoBlockSize(*decoded));
  common::BuildVersionInfoBlock(*decoded, codePage, block.data());
  const std::uint8_t* value = nullptr;
  UINT length = 0;
  if (common::QueryVersionInfoBlock(block.data(), "\\", &value, &length)) {
    Check(decoded->fixed.has_value());
    CheckInside(block, value, length, false);
    Check(std::memcmp(value, &*decoded->fixed, sizeof(VS_FIXEDFILEINFO)) == 0);
  } else {
    Check(!decoded->fixed.has_value());
  }
  if (common::QueryVersionInfoBlock(block.data(), "\\VarFileInfo\\Translation", &value, &length)) {
    CheckInside(block, value, length, false);
  }
  for (const VersionStringTable& table : decoded->stringTables) {
    for (const VersionString& s : table.values) {
      const std::string name = "\\StringFileInfo\\" + Narrow(table.key) + "\\" + Narrow(s.name);
      if (common::QueryVersionInfoBlock(block.data(), name, &value, &length)) {
        CheckInside(block, value, length, true);
      }
    }
  }
  return 0;
}
