// The two timing loops of the clock measurement. They are written in the
// instructions themselves so the compiler can neither drop nor reshape them:
// the cycles one pass takes are what the measurement relies on.
#include "platform/cpu.h"

namespace platform {

void RunBsfLoop(WORD iterations) {
#if defined(__i386__) || defined(__x86_64__)
  DWORD a, c, d;
  __asm__ volatile(
      "movl $0x80000000, %%eax\n\t"
      "1:\n\t"
      "bsfl %%eax, %%ecx\n\t"
      "decw %%dx\n\t"
      "jnz 1b"
      : "=&a"(a), "=&c"(c), "=d"(d)
      : "2"(static_cast<DWORD>(iterations))
      : "cc");
#else
#error "the BSF loop needs an x86 processor"
#endif
}

void RunNopLoop(WORD outer, DWORD inner) {
#if defined(__i386__) || defined(__x86_64__)
  DWORD c, d;
  __asm__ volatile(
      "1:\n\t"
      "movl %3, %%ecx\n\t"
      "2:\n\t"
      "nop\n\t"
      "decl %%ecx\n\t"
      "jnz 2b\n\t"
      "decw %%dx\n\t"
      "jnz 1b"
      : "=&c"(c), "=d"(d)
      : "1"(static_cast<DWORD>(outer)), "S"(inner)
      : "cc");
#else
#error "the NOP loop needs an x86 processor"
#endif
}

}  // namespace platform
