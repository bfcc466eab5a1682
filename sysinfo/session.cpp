// Session, environment and Windows-folder routines.
#include "sysinfo/session.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "sysinfo/text_fields.h"
#include "sysinfo/windows_version.h"

namespace velnaro {

namespace {

using platform::DWORD;

// A variable's whole value; empty when it is not set.
std::string Variable(const char* name) {
  std::string value(256, '\0');
  DWORD length = platform::GetEnvironmentVariableA(name, value.data(), 256);
  if (length >= 256) {
    // Asked again with the size it said it needs: the value may change in
    // between, so only a value that fits counts.
    value.assign(length, '\0');
    const DWORD again = platform::GetEnvironmentVariableA(name, value.data(), length);
    length = again < length ? again : 0;
  }
  value.resize(length);
  return value;
}

bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Without trailing white space and upper-cased, the second byte of a
// double-byte character left as it is.
std::string Normalised(std::string text) {
  while (!text.empty() && IsTrailingSpace(text.back())) text.pop_back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<platform::BYTE>(text[i]);
    if (platform::IsDBCSLeadByte(byte) && i + 1 < text.size()) {
      ++i;
    } else if (byte >= 'a' && byte <= 'z') {
      text[i] = static_cast<char>(byte - 32);
    }
  }
  return text;
}

}  // namespace

int IsRemoteClientSession() {
  const std::string client = Variable("CLIENTNAME");
  if (client.empty()) return 0;
  return Normalised(client) != Normalised(Variable("COMPUTERNAME")) ? 1 : 0;
}

int IsTerminalServerEdition() {
  if (!IsWinNTMajor(4) || !IsNTServer()) return 0;
  platform::ScopedKey key;
  if (key.Open(platform::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\ProductOptions",
               platform::KEY_READ) != platform::ERROR_SUCCESS) {
    return 0;
  }
  // One byte more than the value may fill, so the first entry always ends.
  char suites[513] = {};
  DWORD size = 512;
  if (platform::RegQueryValueExA(key.get(), "ProductSuite", nullptr, nullptr,
                                 reinterpret_cast<platform::BYTE*>(suites),
                                 &size) != platform::ERROR_SUCCESS) {
    return 0;
  }
  return std::strcmp(suites, "Terminal Server") == 0 ? 1 : 0;
}

int GetWindowsFolder(char* buffer, int capacity) {
  const platform::UINT size =
      capacity > 0 && buffer != nullptr ? static_cast<platform::UINT>(capacity) : 0;
  const platform::UINT length = platform::GetWindowsDirectoryA(size > 0 ? buffer : nullptr, size);
  if (!IsTerminalServerEdition()) return static_cast<int>(length);
  // The edition gives each user a Windows folder of their own, which only
  // the environment names.
  const DWORD needed = platform::ExpandEnvironmentStringsA("%windir%", nullptr, 0);
  if (needed == 0) return 0;
  std::string folder(needed, '\0');
  const DWORD written = platform::ExpandEnvironmentStringsA("%windir%", folder.data(), needed);
  if (written == 0 || written > needed) return 0;
  folder.resize(written - 1);
  if (size > 0) CopyBounded(buffer, size, folder);
  return static_cast<int>(folder.size());
}

}  // namespace velnaro
