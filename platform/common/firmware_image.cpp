// A firmware image file, checked to be the whole area before a byte of it
// is served.
#include "platform/common/firmware_image.h"

#include <string>

#include "platform/error.h"

namespace platform::common {

HostFile ReadFirmwareImage(const std::string& path, DWORD* error) {
  HostFile area = ReadWholeHostFile(path, kFirmwareAreaSize);
  switch (area.status) {
    case HostFileStatus::kRead:
      if (area.bytes.size() == kFirmwareAreaSize) {
        *error = ERROR_SUCCESS;
        return area;
      }
      area.problem = "is " + std::to_string(area.bytes.size()) + " bytes, not the " +
                     std::to_string(kFirmwareAreaSize) + " of the firmware area";
      *error = ERROR_BAD_FORMAT;
      break;
    case HostFileStatus::kMissing:
      *error = ERROR_FILE_NOT_FOUND;
      break;
    case HostFileStatus::kTooLarge:
      *error = ERROR_BAD_FORMAT;
      break;
    default:
      *error = ERROR_ACCESS_DENIED;
      break;
  }
  area.bytes.clear();
  return area;
}

}  // namespace platform::common
