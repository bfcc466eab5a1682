// The host service wrappers.
#include "sysinfo/host_services.h"

#include <atomic>

namespace velnaro {

namespace {

extern "C" {
typedef std::int32_t (*Service1)(std::uint8_t, std::int32_t);
typedef std::int32_t (*Service2)(std::uint16_t);
typedef std::int32_t (*Service3)(std::int32_t*, std::int32_t*);
typedef std::int32_t (*Service4)(const char*, const char*, std::int32_t);
// Services 5 and 6 share this shape, so only the number given to Service tells them apart.
typedef std::int32_t (*Service56)(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t);
}

// Atomic, so the source can be swapped while other threads are calling services.
std::atomic<HostServiceSource> source{nullptr};

// `Fn` must be the shape that belongs to `number`: the casts drop the type, so the compiler cannot
// catch a mismatch.
template <typename Fn>
Fn Service(int number) {
  // Loaded once, so the null test and the call see the same source even if another is installed in
  // between.
  const HostServiceSource current = source.load();
  if (current == nullptr) return nullptr;
  // By way of the untyped shape, which the compiler takes as "any function".
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(current(number)));
}

}  // namespace

// A call that has already loaded the old source still runs it, so that function must stay callable
// after the swap.
HostServiceSource SetHostServiceSource(HostServiceSource next) {
  return source.exchange(next);
}

std::int32_t CallHostService1(std::uint8_t first, std::int32_t second) {
  const auto fn = Service<Service1>(1);
  return fn != nullptr ? fn(first, second) : 0;
}

std::int32_t CallHostService2(std::uint16_t value) {
  const auto fn = Service<Service2>(2);
  return fn != nullptr ? fn(value) : 0;
}

// Without the service both cells keep what the caller put there.
std::int32_t CallHostService3(std::int32_t* first, std::int32_t* second) {
  const auto fn = Service<Service3>(3);
  return fn != nullptr ? fn(first, second) : 0;
}

std::int32_t QueryHostService3() {
  std::int32_t first = 0;
  std::int32_t second = 0;
  return CallHostService3(&first, &second);
}

// The pointers passed on are valid only until this call returns, and a NUL inside a text ends it
// early for the service.
std::int32_t CallHostService4(std::string first, std::string second, std::int32_t value) {
  const auto fn = Service<Service4>(4);
  return fn != nullptr ? fn(first.c_str(), second.c_str(), value) : 0;
}

std::int32_t CallHostService5(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                              std::int32_t e) {
  const auto fn = Service<Service56>(5);
  return fn != nullptr ? fn(a, b, c, d, e) : 0;
}

std::int32_t CallHostService6(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                              std::int32_t e) {
  const auto fn = Service<Service56>(6);
  return fn != nullptr ? fn(a, b, c, d, e) : 0;
}

}  // namespace velnaro
