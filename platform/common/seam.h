// One test seam of the layer: the provider a test installs, and the lock that
// guards it. Not part of the layer's interface.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

namespace platform::common {

/// A provider slot. The provider is taken under the lock and run outside it,
/// so a provider may itself use the layer or install another one. While no
/// provider is installed, Current() takes no lock: some seams are asked once
/// for every byte a text scan looks at. A provider takes effect for every
/// call that begins after Swap().
template <typename Fn>
class Seam {
 public:
  Fn Current() const {
    if (!installed_.load(std::memory_order_acquire)) return Fn{};
    std::lock_guard<std::mutex> lock(mutex_);
    return fn_;
  }
  Fn Swap(Fn next) {
    std::lock_guard<std::mutex> lock(mutex_);
    Fn before = std::move(fn_);
    fn_ = std::move(next);
    installed_.store(Holds(fn_), std::memory_order_release);
    return before;
  }

 private:
  // A provider made of several members counts as installed once swapped in.
  static bool Holds(const Fn& fn) {
    if constexpr (std::is_constructible_v<bool, const Fn&>) {
      return static_cast<bool>(fn);
    } else {
      return true;
    }
  }

  mutable std::mutex mutex_;
  Fn fn_;                               // guarded by mutex_
  std::atomic<bool> installed_{false};  // written under mutex_
};

}  // namespace platform::common
