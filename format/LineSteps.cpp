#include "format/LineSteps.h"

#include "format/Simd.h"

namespace gleantxt {

namespace {

constexpr LineSteps kPortable{"portable", PastLastParagraphEndPortable, ExpandStoredPortable, ExpandUtf8Portable};

#if defined(GLEANTXT_SSE2)
constexpr LineSteps kSse2{"sse2", PastLastParagraphEndSse2, ExpandStoredPortable, ExpandUtf8Sse2};
#endif
#if defined(GLEANTXT_SSSE3)
constexpr LineSteps kSsse3{"ssse3", PastLastParagraphEndSse2, ExpandStoredSsse3, ExpandUtf8Sse2};
#endif

const LineSteps& Choose() {
#if defined(GLEANTXT_SSSE3)
  if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) return kSsse3;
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
