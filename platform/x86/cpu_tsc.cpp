// The RDTSC instruction.
#include "platform/x86/cpu_instructions.h"

namespace platform::x86 {

// Joins RDTSC's EDX:EAX halves into one 64-bit count, widening high first because shifting a
// 32-bit value by 32 is undefined.
ULONGLONG RealTimeStampCounter() {
  DWORD low = 0, high = 0;
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
#else
#error "RDTSC needs an x86 processor"
#endif
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

}  // namespace platform::x86
