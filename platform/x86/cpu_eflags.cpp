// Whether an EFLAGS bit can be changed: the test that tells a 386 (the
// alignment-check bit is fixed) and a 486 without CPUID (the ID bit is fixed)
// from later processors.
#include "platform/x86/cpu_instructions.h"

namespace platform::x86 {

BOOL RealEflagsBitChangeable(DWORD mask) {
  // Flip the bits, read EFLAGS back, and always put back the value first
  // read: an alignment-check bit left set would make every misaligned access
  // of the program fault.
  DWORD changed = 0;
#if defined(__i386__)
  __asm__ volatile(
      "pushfl\n\t"
      "popl %%eax\n\t"
      "movl %%eax, %%ecx\n\t"
      "xorl %1, %%eax\n\t"
      "pushl %%eax\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %%eax\n\t"
      "pushl %%ecx\n\t"
      "popfl\n\t"
      "xorl %%ecx, %%eax\n\t"
      "andl %1, %%eax\n\t"
      "movl %%eax, %0"
      : "=r"(changed)
      : "r"(mask)
      : "eax", "ecx", "cc", "memory");
#elif defined(__x86_64__)
  // Step over the red zone, where the compiler may keep locals, before
  // pushing.
  unsigned long long wide = mask;
  unsigned long long result = 0;
  __asm__ volatile(
      "addq $-128, %%rsp\n\t"
      "pushfq\n\t"
      "popq %%rax\n\t"
      "movq %%rax, %%rcx\n\t"
      "xorq %1, %%rax\n\t"
      "pushq %%rax\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %%rax\n\t"
      "pushq %%rcx\n\t"
      "popfq\n\t"
      "xorq %%rcx, %%rax\n\t"
      "andq %1, %%rax\n\t"
      "subq $-128, %%rsp\n\t"
      "movq %%rax, %0"
      : "=r"(result)
      : "r"(wide)
      : "rax", "rcx", "cc", "memory");
  changed = static_cast<DWORD>(result);
#else
#error "the EFLAGS test needs an x86 processor"
#endif
  return changed != 0 ? TRUE : FALSE;
}

}  // namespace platform::x86
