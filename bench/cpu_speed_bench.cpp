// How long the clock measurement takes, and how close it comes to the
// kernel's own figure for the time-stamp counter. GetCpuSpeed is meant to
// finish in about half a second; GetCpuSpeedRaw should lie within 1% of the
// kernel's TSC frequency. Both figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "cpu/cpu_names.h"
#include "cpu/cpu_speed.h"
#include "cpu/cpuid.h"

namespace {

struct KernelTsc {
  double mhz = 0;
  std::string source;
};

// The kernel's TSC frequency: the sysfs figure where the kernel has one,
// else its calibration line in the kernel log (the refined figure wins over
// the first guess), else the processor's clock in /proc/cpuinfo, which is
// the TSC's on processors with a constant TSC.
KernelTsc KernelTscFrequency() {
  KernelTsc k;
  {
    std::ifstream in("/sys/devices/system/cpu/cpu0/tsc_freq_khz");
    double khz = 0;
    if (in >> khz && khz > 0) return {khz / 1000, "tsc_freq_khz"};
  }
  if (FILE* log = popen("dmesg 2>/dev/null", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, log) != nullptr) {
      std::string s = line;
      double mhz = 0;
      auto at = s.find("Refined TSC clocksource calibration: ");
      if (at != std::string::npos && std::sscanf(s.c_str() + at + 37, "%lf", &mhz) == 1) {
        k = {mhz, "kernel log (refined calibration)"};
        continue;
      }
      at = s.find("tsc: Detected ");
      if (at != std::string::npos && k.source.find("refined") == std::string::npos &&
          std::sscanf(s.c_str() + at + 14, "%lf", &mhz) == 1) {
        k = {mhz, "kernel log (detected)"};
      }
    }
    pclose(log);
    if (k.mhz > 0) return k;
  }
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return {std::stod(line.substr(colon + 1)), "/proc/cpuinfo"};
    }
  }
  return k;
}

void Report(benchmark::State& state, unsigned mhz) {
  static const KernelTsc kernel = KernelTscFrequency();
  state.counters["mhz"] = mhz;
  if (kernel.mhz > 0) {
    state.counters["kernel_tsc_mhz"] = kernel.mhz;
    state.counters["deviation_pct"] = 100.0 * (mhz - kernel.mhz) / kernel.mhz;
    state.SetLabel("kernel figure from " + kernel.source);
  } else {
    state.SetLabel("the kernel tells no TSC frequency");
  }
}

void BM_GetCpuSpeed(benchmark::State& state) {
  unsigned mhz = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mhz = velnaro::GetCpuSpeed());
  Report(state, mhz);
}
BENCHMARK(BM_GetCpuSpeed)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetCpuSpeedRaw(benchmark::State& state) {
  unsigned mhz = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mhz = velnaro::GetCpuSpeedRaw());
  Report(state, mhz);
}
BENCHMARK(BM_GetCpuSpeedRaw)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MeasureTscSpeed(benchmark::State& state) {
  unsigned mhz = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mhz = velnaro::MeasureTscSpeed());
  Report(state, mhz);
}
BENCHMARK(BM_MeasureTscSpeed)->Unit(benchmark::kMillisecond);

void BM_NameCpu(benchmark::State& state) {
  const velnaro::CpuidLeaves leaves = velnaro::ReadCpuidLeaves();
  for (auto _ : state) benchmark::DoNotOptimize(velnaro::NameCpu(leaves));
}
BENCHMARK(BM_NameCpu);

void BM_ReadCpuidLeaves(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velnaro::ReadCpuidLeaves());
}
BENCHMARK(BM_ReadCpuidLeaves);

}  // namespace

BENCHMARK_MAIN();
