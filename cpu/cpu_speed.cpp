#include "cpu/cpu_speed.h"

#include <cstdint>

#include "platform/counter.h"

namespace velnaro {

namespace {

using std::uint64_t;

constexpr DWORD kLoopPasses = 4000;
constexpr DWORD kNopInnerPasses = 44;
constexpr unsigned kMeasurements = 10;
constexpr unsigned kLoopRuns = 10;
constexpr uint64_t kAlignTicks = 50;
constexpr uint64_t kPassTicks = 10000;
constexpr unsigned kMinPasses = 3;
constexpr unsigned kMaxPasses = 20;

struct NominalRange {
  DWORD low;
  DWORD high;
  DWORD mhz;
};

// The frequencies processors were sold at, each with the band of measured
// values that stands for it.
constexpr NominalRange kNominal[] = {
    {24, 26, 25},       {32, 34, 33},       {48, 52, 50},       {58, 62, 60},
    {64, 68, 66},       {73, 77, 75},       {87, 93, 90},       {97, 103, 100},
    {117, 123, 120},    {130, 136, 133},    {147, 153, 150},    {163, 169, 166},
    {177, 183, 180},    {197, 203, 200},    {230, 236, 233},    {263, 269, 266},
    {297, 303, 300},    {330, 336, 333},    {344, 356, 350},    {361, 371, 366},
    {381, 419, 400},    {421, 439, 433},    {441, 449, 450},    {461, 469, 466},
    {491, 509, 500},    {526, 539, 533},    {541, 559, 550},    {561, 569, 566},
    {591, 609, 600},    {626, 639, 633},    {641, 659, 650},    {661, 669, 667},
    {691, 709, 700},    {726, 739, 733},    {741, 759, 750},    {761, 769, 767},
    {791, 809, 800},    {826, 839, 833},    {841, 859, 850},    {861, 869, 867},
    {891, 909, 900},    {926, 939, 933},    {941, 959, 950},    {961, 969, 967},
    {991, 1009, 1000},  {1026, 1039, 1033}, {1041, 1059, 1050}, {1061, 1069, 1067},
    {1091, 1109, 1100}, {1126, 1139, 1133}, {1141, 1159, 1150}, {1161, 1169, 1167},
    {1191, 1209, 1200}, {1226, 1239, 1233}, {1241, 1259, 1250}, {1261, 1269, 1267},
    {1291, 1309, 1300}, {1326, 1339, 1333}, {1341, 1359, 1350}, {1361, 1369, 1367},
    {1391, 1409, 1400}, {1426, 1439, 1433}, {1441, 1459, 1450}, {1461, 1469, 1467},
    {1491, 1509, 1500}, {1526, 1539, 1533}, {1541, 1559, 1550}, {1561, 1569, 1567},
    {1591, 1609, 1600}, {1626, 1639, 1633}, {1641, 1659, 1650}, {1661, 1669, 1667},
    {1691, 1709, 1700}, {1726, 1739, 1733}, {1741, 1759, 1750}, {1761, 1769, 1767},
    {1791, 1809, 1800}, {1826, 1839, 1833}, {1841, 1859, 1850}, {1861, 1869, 1867},
    {1891, 1909, 1900}, {1926, 1939, 1933}, {1941, 1959, 1950}, {1961, 1969, 1967},
    {1991, 2009, 2000},
};

// Cycles per BSF loop pass by family code 0 to 11.
constexpr DWORD kLoopCycles[] = {115, 115, 115, 115, 47, 43, 38, 38, 38, 38, 38, 38};

// The measurement counts in 64 bits: in 32, a counter running near the
// processor clock, or a pass stretched by the scheduler, would overflow the
// product of ticks and 100,000. For the counters and clocks the tables
// cover, the results are those of 32-bit arithmetic.
//
// A counter slower than 10 ticks a second cannot be divided into
// microseconds this way (f / 10 would be 0): it counts as no counter.
bool Frequency(uint64_t& f) {
  platform::LARGE_INTEGER li{};
  if (!platform::QueryPerformanceFrequency(&li) || li.QuadPart < 10) return false;
  f = static_cast<uint64_t>(li.QuadPart);
  return true;
}

bool Counter(uint64_t& t) {
  platform::LARGE_INTEGER li{};
  if (!platform::QueryPerformanceCounter(&li)) return false;
  t = static_cast<uint64_t>(li.QuadPart);
  return true;
}

// Microseconds in `ticks` of a counter at `f` per second; 0 when the counter
// is too slow to be divided this way.
uint64_t Microseconds(uint64_t ticks, uint64_t f) {
  if (f / 10 == 0) return 0;
  return ticks * 100000 / (f / 10);
}

// The rounding step of the measurement; with the counter frequencies of real
// systems it never changes the value, as us stays below f / 2.
uint64_t RoundedMicroseconds(uint64_t us, uint64_t f) {
  return us % f > f / 2 ? us + 1 : us;
}

// Restores the thread's priority when the pass ends, however it ends.
class RaisedPriority {
 public:
  RaisedPriority() : thread_(platform::GetCurrentThread()) {
    saved_ = platform::GetThreadPriority(thread_);
    if (saved_ != platform::THREAD_PRIORITY_ERROR_RETURN) {
      platform::SetThreadPriority(thread_, platform::THREAD_PRIORITY_TIME_CRITICAL);
    }
  }
  ~RaisedPriority() {
    if (saved_ != platform::THREAD_PRIORITY_ERROR_RETURN) {
      platform::SetThreadPriority(thread_, saved_);
    }
  }
  RaisedPriority(const RaisedPriority&) = delete;
  RaisedPriority& operator=(const RaisedPriority&) = delete;

 private:
  platform::HANDLE thread_;
  int saved_;
};

template <typename Loop>
DWORD MeasureLoop(DWORD loopCycles, Loop loop) {
  uint64_t f = 0;
  if (!Frequency(f)) return 0;
  uint64_t smallest = UINT64_MAX;
  for (unsigned run = 0; run < kLoopRuns; ++run) {
    uint64_t start = 0, end = 0;
    if (!Counter(start)) return 0;
    loop();
    if (!Counter(end)) return 0;
    if (end - start < smallest) smallest = end - start;
  }
  uint64_t us = RoundedMicroseconds(Microseconds(smallest, f), f);
  if (us == 0) return 0;
  return static_cast<DWORD>(loopCycles / us);
}

}  // namespace

DWORD LoopCyclesPerPass(WORD family) {
  constexpr std::size_t count = sizeof kLoopCycles / sizeof kLoopCycles[0];
  return family < count ? kLoopCycles[family] : kLoopCycles[count - 1];
}

DWORD RoundToNominalMhz(DWORD mhz) {
  for (const NominalRange& r : kNominal) {
    if (mhz >= r.low && mhz <= r.high) return r.mhz;
  }
  return mhz;
}

bool MeasurementSettled(unsigned passes, DWORD e1, DWORD e2, DWORD e3) {
  if (passes < kMinPasses) return false;
  if (passes >= kMaxPasses) return true;
  const std::int64_t sum = std::int64_t{e1} + e2 + e3;
  auto near = [sum](DWORD e) {
    std::int64_t d = 3 * std::int64_t{e} - sum;
    return (d < 0 ? -d : d) <= 3;
  };
  return near(e1) && near(e2) && near(e3);
}

DWORD MeasureTscSpeed() {
  uint64_t f = 0;
  if (!Frequency(f)) return 0;
  unsigned passes = 0;
  DWORD e1 = 0, e2 = 0, e3 = 0;
  uint64_t cycleTotal = 0;
  uint64_t usTotal = 0;
  do {
    ++passes;
    e3 = e2;
    e2 = e1;
    uint64_t t0 = 0, t1 = 0, s0 = 0, s1 = 0;
    if (!Counter(t0)) return 0;
    {
      RaisedPriority raised;
      // Start on a tick edge: the first read after a tick has passed.
      t1 = t0;
      do {
        if (!Counter(t1)) return 0;
        s0 = platform::ReadTimeStampCounter();
      } while (t1 - t0 < kAlignTicks);
      t0 = t1;
      do {
        if (!Counter(t1)) return 0;
        s1 = platform::ReadTimeStampCounter();
      } while (t1 - t0 < kPassTicks);
    }
    const uint64_t cycles = s1 - s0;
    uint64_t us = Microseconds(t1 - t0, f);
    usTotal += us;
    cycleTotal += cycles;
    us = RoundedMicroseconds(us, f);
    if (us == 0) return 0;
    uint64_t estimate = cycles / us;
    if (cycles % us > us / 2) ++estimate;
    e1 = static_cast<DWORD>(estimate);
  } while (!MeasurementSettled(passes, e1, e2, e3));
  if (usTotal == 0) return 0;
  return static_cast<DWORD>(cycleTotal / usTotal);
}

DWORD MeasureLoopSpeed(DWORD loopCycles) {
  return MeasureLoop(loopCycles, [] { platform::RunBsfLoop(static_cast<WORD>(kLoopPasses)); });
}

DWORD MeasureNopLoopSpeed(DWORD loopCycles) {
  return MeasureLoop(loopCycles,
                     [] { platform::RunNopLoop(static_cast<WORD>(kLoopPasses), kNopInnerPasses); });
}

DWORD GetCpuSpeedRaw() {
  CpuBasicInfo info;
  GetCpuBasicInfo(&info.type, &info.family, &info.model, &info.stepping, info.vendor,
                  &info.features);
  const DWORD loopCycles = kLoopPasses * LoopCyclesPerPass(info.family);
  DWORD sum = 0;
  for (unsigned i = 0; i < kMeasurements; ++i) {
    sum += (info.features & kFeatureTsc) != 0 ? MeasureTscSpeed() : MeasureLoopSpeed(loopCycles);
  }
  return sum / kMeasurements;
}

DWORD GetCpuSpeed() {
  return RoundToNominalMhz(GetCpuSpeedRaw());
}

}  // namespace velnaro
