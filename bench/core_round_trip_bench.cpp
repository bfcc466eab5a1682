// One packet through the core module and back: what every log line, relay
// and SMBIOS request of the tree pays at the top.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "host/core/core_commands.h"
#include "platform/library.h"
#include "runtime/packet.h"

namespace {

using namespace velnaro;
namespace fs = std::filesystem;

// The core loaded once, logging into a scratch file that goes at the end.
struct Core {
  Core() {
    module = platform::LoadLibraryA(core::kCoreFile);
    if (module == nullptr) return;
    send = platform::ProcAs<SendCommandFn>(platform::GetProcAddress(module, "SendCommand"));
    log = (fs::temp_directory_path() / "velnaro-core-round-trip-bench.log").string();
    std::error_code ec;
    fs::remove(log, ec);
    CommandPacket cmd, reply;
    FillCommand(&cmd, core::KCM_CMD_CORE_CONFIGURE, core::kOptionLogFile, 0, log.data(), log.size(),
                core::kCoreName);
    send(&cmd, &reply);
    ok = reply.Param == KCM_OK;
  }
  ~Core() {
    if (module != nullptr) platform::FreeLibrary(module);
    std::error_code ec;
    fs::remove(log, ec);
  }
  platform::HMODULE module = nullptr;
  SendCommandFn send = nullptr;
  std::string log;
  bool ok = false;
};

Core& TheCore() {
  static Core core;
  return core;
}

// KCM_CMD_GET_VERSION addressed to the core: the reply, and its log line
// written to the file before the call returns.
void BM_GetVersionWithLogLine(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok) {
    state.SkipWithError("QKCMCORE.DLL did not load or its log did not open");
    return;
  }
  CommandPacket cmd;
  FillCommand(&cmd, KCM_CMD_GET_VERSION, 0, 0, nullptr, 0, core::kCoreName);
  CommandPacket reply;
  for (auto _ : state) {
    benchmark::DoNotOptimize(core.send(&cmd, &reply));
    benchmark::DoNotOptimize(reply.Value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVersionWithLogLine);

// A log packet from a module below, as WriteLog sends it.
void BM_LogPacket(benchmark::State& state) {
  Core& core = TheCore();
  if (!core.ok) {
    state.SkipWithError("QKCMCORE.DLL did not load or its log did not open");
    return;
  }
  const char* message = "CT:SendCommand to COMMAND TARGET (VELNARO)";
  CommandPacket cmd;
  FillCommand(&cmd, KCM_CMD_NONE, 0, AddressValue(message), "VELNARO", 8, kTargetWriteLog);
  CommandPacket reply;
  for (auto _ : state) benchmark::DoNotOptimize(core.send(&cmd, &reply));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogPacket);

}  // namespace

BENCHMARK_MAIN();
