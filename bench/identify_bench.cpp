// VELNARO's whole KCM_CMD_INIT under the core module: the OEM structure scan
// (one SMBIOS request per OEM type and instance), the product name and
// serial, the name routes and the firmware record, on the sample machine with
// each SMBIOS dump served in turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/core_commands.h"
#include "platform/library.h"
#include "runtime/packet.h"

namespace {

using namespace velnaro;
namespace fs = std::filesystem;

class Tree {
 public:
  Tree() {
    log_ = (fs::temp_directory_path() / "velnaro-identify-bench.log").string();
    std::error_code ec;
    fs::remove(log_, ec);
    module_ = platform::LoadLibraryA(core::kCoreFile);
    if (module_ == nullptr) return;
    send_ = platform::ProcAs<SendCommandFn>(platform::GetProcAddress(module_, "SendCommand"));
    if (Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionLogFile, log_) != 0)
      return;
    if (Send(core::kCoreName, KCM_CMD_INIT) != 0) return;
    ok_ = Send(core::kCoreName, KCM_CMD_LOAD_ALL) == 0;
  }
  ~Tree() {
    if (send_ != nullptr) Send(core::kCoreName, KCM_CMD_FIN);
    if (module_ != nullptr) platform::FreeLibrary(module_);
    std::error_code ec;
    fs::remove(log_, ec);
  }
  bool ok() const { return ok_; }
  std::uint32_t Send(const char* target, std::uint32_t command, std::uint32_t param = 0,
                     const std::string& data = std::string()) {
    CommandPacket cmd;
    FillCommand(&cmd, command, param, 0, data.data(), data.size(), target);
    CommandPacket reply;
    send_(&cmd, &reply);
    return reply.Param;
  }

 private:
  platform::HMODULE module_ = nullptr;
  SendCommandFn send_ = nullptr;
  std::string log_;
  bool ok_ = false;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

void BM_Identify(benchmark::State& state, std::string dump) {
  Tree& tree = TheTree();
  if (!tree.ok()) {
    state.SkipWithError(
        "the core did not load VELNARO (sample machine and modules beside the program?)");
    return;
  }
  if (tree.Send(core::kCoreName, core::KCM_CMD_CORE_CONFIGURE, core::kOptionSmbiosFile, dump) !=
          0 ||
      tree.Send(core::kCoreName, core::KCM_CMD_CORE_QUERY, core::kQuerySmbios) != 0) {
    state.SkipWithError(("the core cannot serve " + dump).c_str());
    return;
  }
  for (auto _ : state) {
    std::uint32_t status = tree.Send("VELNARO", KCM_CMD_INIT);
    state.PauseTiming();
    if (status != 0) state.SkipWithError("VELNARO refused KCM_CMD_INIT");
    tree.Send("VELNARO", KCM_CMD_FIN);
    state.ResumeTiming();
    if (status != 0) break;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The sample machine's own table, then every dump from a real machine.
  std::vector<std::string> dumps;
  fs::path sample = fs::path(VELNARO_SOURCE_DIR) / "machines" / "sample" / "smbios.bin";
  std::error_code ec;
  if (fs::exists(sample, ec)) dumps.push_back(sample.string());
  fs::path fixtures = fs::path(VELNARO_FIXTURES_DIR) / "smbios";
  if (fs::is_directory(fixtures, ec)) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fixtures, ec)) {
      if (entry.path().extension() == ".bin") found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    dumps.insert(dumps.end(), found.begin(), found.end());
  }
  for (const std::string& dump : dumps) {
    std::string name = "BM_Identify/" + fs::path(dump).parent_path().filename().string() + "/" +
                       fs::path(dump).stem().string();
    benchmark::RegisterBenchmark(name.c_str(), BM_Identify, dump)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
