// The Windows primitives of the files the program writes.
#include "platform/output_file.h"

#include <string>

#include "platform/common/output_file_backend.h"
#include "platform/win32/system.h"

namespace platform {

std::filesystem::path HostPathOf(std::string_view hostText) {
  // The system's own conversion: the ANSI code page, as the A calls take it.
  if (hostText.empty()) return std::filesystem::path();
  const int size = static_cast<int>(hostText.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, hostText.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, hostText.data(), size, wide.data(), length);
  return std::filesystem::path(wide);
}

std::string HostTextOf(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  }
  return text;
}

bool IsHostDevicePath(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return text.size() >= 4 && separator(text[0]) && separator(text[1]) && text[2] == L'.' &&
         separator(text[3]);
}

bool IsHostLink(const std::filesystem::path& path) {
  // The attributes of the name itself: a reparse point is not followed to
  // tell it.
  const ::DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace backend {

bool ProtectedHostPath(const std::filesystem::path&) {
  return false;
}

bool WriteNewHostFile(const std::filesystem::path& path, const std::filesystem::path& model,
                      std::string_view bytes, bool fail, std::string* reason) {
  // CREATE_NEW: never a file that was there. The attributes of the file it
  // is to replace (read-only, hidden) are its own: a rename keeps the new
  // file's, which are the usual ones.
  (void)model;
  ::HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (reason != nullptr) *reason = win32::SystemReason(::GetLastError());
    return false;
  }
  ::DWORD error = ERROR_SUCCESS;
  const std::size_t want = fail ? bytes.size() / 2 : bytes.size();
  std::size_t done = 0;
  while (done < want) {
    const std::size_t left = want - done;
    const ::DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<::DWORD>(left);
    ::DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      error = ::GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
      break;
    }
    done += written;
  }
  if (error == ERROR_SUCCESS && fail) error = ERROR_DISK_FULL;
  if (error == ERROR_SUCCESS && !::FlushFileBuffers(file)) error = ::GetLastError();
  ::CloseHandle(file);
  if (error != ERROR_SUCCESS) {
    ::DeleteFileW(path.c_str());
    if (reason != nullptr) *reason = win32::SystemReason(error);
    return false;
  }
  return true;
}

void FlushHostFolder(const std::filesystem::path&) {}

std::string DiskFullReason() {
  return win32::SystemReason(ERROR_DISK_FULL);
}

}  // namespace backend
}  // namespace platform
