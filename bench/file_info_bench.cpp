// GetFileInformation on the largest PE image at hand: the DLLs of Debian's
// Wine and MinGW packages and the build's own binaries. Each call opens the
// file twice for its facts and kind, and loads the version information once.
// On Linux the image is copied onto the C: drive of a machine made for the
// run; on Windows it is read where it lies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/machine.h"
#include "sysinfo/version_resource.h"

namespace {

namespace fs = std::filesystem;

bool IsPeCandidate(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char mz[2] = {};
  return in.read(mz, 2) && mz[0] == 'M' && mz[1] == 'Z';
}

// The largest image among the candidates; empty when there is none.
fs::path LargestImage() {
  const char* folders[] = {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/i686-w64-mingw32/lib",
                           VELNARO_BIN_DIR};
  fs::path best;
  std::uintmax_t bestSize = 0;
  for (const char* folder : folders) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".dll" && ext != ".DLL" && ext != ".exe") continue;
      const std::uintmax_t size = entry.file_size(ec);
      if (!ec && size > bestSize && IsPeCandidate(entry.path())) {
        best = entry.path();
        bestSize = size;
      }
    }
  }
  return best;
}

// The image as the library is given it, on a machine that holds it.
class ImageMachine {
 public:
  explicit ImageMachine(const fs::path& image) {
    if (!platform::MachineIsSelectable()) {
      // Windows: the system's own path (the host's root is Z: under Wine).
      path_ = image.string();
      if (!path_.empty() && path_[0] == '/') path_ = "Z:" + path_;
      for (char& c : path_) c = c == '/' ? '\\' : c;
      return;
    }
    folder_ = fs::temp_directory_path() / "velnaro-file-info-bench";
    std::error_code ec;
    fs::remove_all(folder_, ec);
    fs::create_directories(folder_ / "drive_c", ec);
    fs::copy_file(image, folder_ / "drive_c" / image.filename(), ec);
    std::string error;
    if (ec || !platform::SelectMachine(folder_.string(), &error)) return;
    path_ = "C:\\" + image.filename().string();
  }
  ~ImageMachine() {
    if (folder_.empty()) return;
    std::string error;
    platform::SelectMachine("", &error);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  fs::path folder_;
  std::string path_;
};

void BM_GetFileInformation(benchmark::State& state) {
  const fs::path image = LargestImage();
  if (image.empty()) {
    state.SkipWithError("no PE image at hand (Wine's and MinGW's DLLs are not installed)");
    return;
  }
  ImageMachine machine(image);
  if (machine.path().empty()) {
    state.SkipWithError("the image cannot be put on a machine");
    return;
  }
  std::vector<std::vector<char>> buffers(12, std::vector<char>(256));
  velnaro::FileInformation info{};
  velnaro::TextSlot* slots[] = {&info.comments,        &info.companyName,       &info.productName,
                                &info.legalCopyright,  &info.fileDescription,   &info.internalName,
                                &info.legalTrademarks, &info.privateBuild,      &info.specialBuild,
                                &info.fileVersionText, &info.productVersionText};
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    *slots[i] = velnaro::TextSlot{buffers[i].data(), 256};
  }
  std::int32_t mask = 0;
  for (auto _ : state) {
    mask = velnaro::GetFileInformation(machine.path().c_str(), &info);
    benchmark::DoNotOptimize(mask);
  }
  static bool told = false;
  if (!told) {
    told = true;
    std::error_code ec;
    std::fprintf(stderr, "image %s, %ju bytes, mask 0x%05X\n", image.string().c_str(),
                 static_cast<std::uintmax_t>(fs::file_size(image, ec)),
                 static_cast<unsigned>(mask));
  }
}
BENCHMARK(BM_GetFileInformation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
