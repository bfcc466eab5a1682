// The part of Google Benchmark's interface that the programs in bench/ use,
// for the Windows build, where no Google Benchmark is packaged: the same
// benchmark sources then measure both systems. Each benchmark runs with a
// growing iteration count until a run takes at least half a second, and the
// last run's time per iteration is printed, with items per second where the
// benchmark counts them. Timing with steady_clock; no statistics beyond that.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond };

template <typename T>
inline void DoNotOptimize(T&& value) {
  asm volatile("" : : "g"(value) : "memory");
}

class State {
 public:
  explicit State(std::int64_t iterations) : max_(iterations) {}

  // What the loop variable holds: nothing, but a type with a destructor of
  // its own, so an unused loop variable draws no warning.
  struct Value {
    ~Value() {}
  };
  struct Iterator {
    State* state;
    std::int64_t left;
    bool operator!=(const Iterator&) const {
      if (left > 0 && !state->skipped_) return true;
      state->Stop();
      return false;
    }
    void operator++() { --left; }
    Value operator*() const { return Value(); }
  };
  Iterator begin() {
    Start();
    return Iterator{this, max_};
  }
  Iterator end() { return Iterator{this, 0}; }

  void PauseTiming() { elapsed_ += Clock::now() - started_; }
  void ResumeTiming() { started_ = Clock::now(); }
  void SkipWithError(const char* why) {
    skipped_ = true;
    error_ = why;
  }
  void SetItemsProcessed(std::int64_t items) { items_ = items; }
  std::int64_t iterations() const { return max_; }

  double Seconds() const { return std::chrono::duration<double>(elapsed_).count(); }
  bool skipped() const { return skipped_; }
  const std::string& error() const { return error_; }
  std::int64_t items() const { return items_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Start() { started_ = Clock::now(); }
  void Stop() {
    if (!stopped_) elapsed_ += Clock::now() - started_;
    stopped_ = true;
  }
  std::int64_t max_;
  Clock::time_point started_{};
  Clock::duration elapsed_{};
  bool stopped_ = false;
  bool skipped_ = false;
  std::string error_;
  std::int64_t items_ = 0;
};

class Benchmark {
 public:
  Benchmark(std::string name, std::function<void(State&)> run)
      : name_(std::move(name)), run_(std::move(run)) {}
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  void Run() const {
    for (std::int64_t n = 1;; n *= 10) {
      State state(n);
      run_(state);
      if (state.skipped()) {
        std::printf("%-48s ERROR: %s\n", name_.c_str(), state.error().c_str());
        return;
      }
      if (state.Seconds() >= 0.5 || n >= 1000000000) {
        const double perIteration = state.Seconds() / static_cast<double>(n);
        const double scale = unit_ == kNanosecond ? 1e9 : unit_ == kMicrosecond ? 1e6 : 1e3;
        const char* unit = unit_ == kNanosecond ? "ns" : unit_ == kMicrosecond ? "us" : "ms";
        std::printf("%-48s %12.1f %s %12lld", name_.c_str(), perIteration * scale, unit,
                    static_cast<long long>(n));
        if (state.items() > 0 && state.Seconds() > 0) {
          std::printf("   items_per_second=%.4g/s",
                      static_cast<double>(state.items()) / state.Seconds());
        }
        std::printf("\n");
        return;
      }
    }
  }

 private:
  std::string name_;
  std::function<void(State&)> run_;
  TimeUnit unit_ = kNanosecond;
};

inline std::vector<std::unique_ptr<Benchmark>>& Registered() {
  static std::vector<std::unique_ptr<Benchmark>> all;
  return all;
}

template <typename Fn, typename... Args>
Benchmark* RegisterBenchmark(const char* name, Fn&& fn, Args&&... args) {
  auto run = [fn, args...](State& state) { fn(state, args...); };
  Registered().push_back(std::make_unique<Benchmark>(name, run));
  return Registered().back().get();
}

inline void Initialize(int*, char**) {}
inline void RunSpecifiedBenchmarks() {
  std::printf("%-48s %15s %12s\n", "Benchmark", "Time", "Iterations");
  for (const auto& b : Registered()) b->Run();
}
inline void Shutdown() {}

}  // namespace benchmark

#define VELNARO_BENCH_CONCAT2(a, b) a##b
#define VELNARO_BENCH_CONCAT(a, b) VELNARO_BENCH_CONCAT2(a, b)
#define BENCHMARK(fn)                                          \
  static ::benchmark::Benchmark* VELNARO_BENCH_CONCAT(         \
      velnaro_bench_, __LINE__) [[maybe_unused]] =             \
      ::benchmark::RegisterBenchmark(#fn, fn)
#define BENCHMARK_MAIN()                  \
  int main(int argc, char** argv) {       \
    ::benchmark::Initialize(&argc, argv); \
    ::benchmark::RunSpecifiedBenchmarks(); \
    ::benchmark::Shutdown();              \
    return 0;                             \
  }
