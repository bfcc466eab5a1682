#include "machine/product_folder.h"

#include <cstring>

#include "platform/error.h"
#include "platform/registry.h"

namespace velnaro {

namespace {

constexpr platform::DWORD kValueBufferSize = 1024;

}  // namespace

bool QueryTextValue(platform::HKEY key, const char* valueName, std::string& out) {
  char buffer[kValueBufferSize];
  platform::DWORD type = 0;
  platform::DWORD size = sizeof(buffer);
  if (platform::RegQueryValueExA(key, valueName, nullptr, &type,
                                 reinterpret_cast<platform::BYTE*>(buffer),
                                 &size) != platform::ERROR_SUCCESS) {
    return false;
  }
  // The registry does not promise a terminator: never read past the bytes
  // it gave.
  const std::size_t length = size > sizeof(buffer) ? sizeof(buffer) : size;
  const void* nul = std::memchr(buffer, '\0', length);
  out.assign(buffer, nul == nullptr ? length : static_cast<const char*>(nul) - buffer);
  return true;
}

std::string GetInstallPath() {
  std::string folder;
  platform::ScopedKey key;
  if (key.Open(platform::HKEY_LOCAL_MACHINE, kProductKey, platform::KEY_READ) ==
      platform::ERROR_SUCCESS) {
    QueryTextValue(key.get(), "InstallPath", folder);
  }
  return folder;
}

std::string GetComponentFolder() {
  std::string folder;
  platform::ScopedKey key;
  if (key.Open(platform::HKEY_LOCAL_MACHINE, kProductKey, platform::KEY_READ) ==
      platform::ERROR_SUCCESS) {
    if (!QueryTextValue(key.get(), "SMBIOSDLLInstallPath", folder)) {
      QueryTextValue(key.get(), "InstallPath", folder);
    }
  }
  return folder;
}

}  // namespace velnaro
