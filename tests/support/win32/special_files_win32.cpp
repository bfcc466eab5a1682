// Windows has none of the special files the readers' tests put in a file's
// place: those tests skip there. It has named pipes.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/program_runner.h"
#include "tests/support/special_files.h"

namespace velnaro::test {

namespace {

// The Linux path of a path of this machine, as Wine itself names it; empty
// where the system is no Wine.
std::string UnixPathOf(const std::string& path) {
  using UnixFileName = char*(__cdecl*)(const WCHAR*);
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unixFileName == nullptr) return std::string();
  std::error_code ec;
  const std::wstring wide = std::filesystem::absolute(path, ec).wstring();
  char* name = ec ? nullptr : unixFileName(wide.c_str());
  if (name == nullptr) return std::string();
  std::string unix = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix;
}

// The attributes of `path` itself.
DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(std::filesystem::path(path).wstring().c_str());
}

// Runs the host's `program` with `args` (its state in `stateDir`) and waits
// at most ten seconds for `done`: Wine starts a Linux program but does not
// wait for it.
bool RunOnHost(const std::string& program, const std::vector<std::string>& args,
               const std::string& stateDir, const std::function<bool()>& done) {
  if (RunProgram(program, args, stateDir).exitCode == -1) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The folder a link at `path` lies in, where the host's programs run.
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

FolderLink::FolderLink(const std::string& target, const std::string& path) : path_(path) {
  const std::string unixTarget = UnixPathOf(target);
  host_ = UnixPathOf(path);
  if (unixTarget.empty() || host_.empty()) return;
  made_ = RunOnHost("Z:\\bin\\ln", {"-s", unixTarget, host_}, FolderOf(path), [&] {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  });
}

FolderLink::~FolderLink() {
  // Also a link that appeared only after the wait gave up.
  if (host_.empty() || AttributesOf(path_) == INVALID_FILE_ATTRIBUTES) return;
  RunOnHost("Z:\\bin\\rm", {"-f", host_}, FolderOf(path_),
            [&] { return AttributesOf(path_) == INVALID_FILE_ATTRIBUTES; });
}

bool MakeFifo(const std::string&) {
  return false;
}

std::string EndlessDevice() {
  return std::string();
}

std::string UnreadableFile() {
  return std::string();
}

std::string UnreadableFileReason() {
  return std::string();
}

SilentPipe::SilentPipe(const TempPrefix&) {
  static std::atomic<int> made{0};
  const std::string name = "\\\\.\\pipe\\velnaro-silent-" +
                           std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(made++);
  // Each client that opens it takes one instance and leaves it used: room
  // for every open a test makes.
  constexpr int kInstances = 32;
  for (int i = 0; i < kInstances; ++i) {
    const HANDLE pipe =
        ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) break;
    ends_.push_back(reinterpret_cast<std::intptr_t>(pipe));
  }
  if (!ends_.empty()) path_ = name;
}

SilentPipe::~SilentPipe() {
  for (std::intptr_t pipe : ends_) ::CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

}  // namespace velnaro::test
