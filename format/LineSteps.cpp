#include "format/LineSteps.h"

#include "format/Simd.h"

#if defined(GLEANTXT_SSSE3)
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The C library's header writes C's _Bool, which g++ takes in C++ and
// clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#else
#include <cpuid.h>
#endif
#endif

namespace gleantxt {

namespace {

constexpr LineSteps kPortable{"portable", PastLastParagraphEndPortable, ExpandStoredPortable, ExpandUtf8Portable};

#if defined(GLEANTXT_SSE2)
constexpr LineSteps kSse2{"sse2", PastLastParagraphEndSse2, ExpandStoredPortable, ExpandUtf8Sse2};
#endif
#if defined(GLEANTXT_SSSE3)
constexpr LineSteps kSsse3{"ssse3", PastLastParagraphEndSse2, ExpandStoredSsse3, ExpandUtf8Sse2};
#endif

#if defined(GLEANTXT_SSSE3)
// Asked of what the C library found when it started, where it tells it (no
// instruction of our own); else of the processor itself. Not
// __builtin_cpu_supports: it links in libgcc's probe, which asks the
// processor a dozen more questions at every start, asked or not, each a
// trip out of a virtual machine.
bool CanShuffle() {
#if __has_include(<sys/platform/x86.h>)
  return CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(POPCNT);
#else
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0 && (ecx & bit_POPCNT) != 0;
#endif
}
#endif

const LineSteps& Choose() {
#if defined(GLEANTXT_SSSE3)
  if (CanShuffle()) return kSsse3;
#endif
#if defined(GLEANTXT_SSE2)
  return kSse2;
#else
  return kPortable;
#endif
}

}  // namespace

const LineSteps& PortableSteps() { return kPortable; }

const LineSteps& ChosenSteps() {
  static const LineSteps& chosen = Choose();
  return chosen;
}

}  // namespace gleantxt
