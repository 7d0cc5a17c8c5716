#include "format/ParagraphRun.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "format/EditorBytes.h"
#include "format/Simd.h"

namespace gleantxt {

std::size_t ParagraphRunEnd(const char* bytes, std::size_t size, std::size_t from, const LineSteps& steps) {
  const std::size_t whole = from + steps.pastLastParagraphEnd(bytes + from, size - from);
  // A 0x01 past the last paragraph end changes nothing: the run ends there
  // anyway.
  return from + TextEndIn(bytes + from, whole - from, true);
}

std::size_t TextEndIn(const char* bytes, std::size_t size, bool atParagraphStart) {
  for (std::size_t at = 0; at < size; ++at) {
    const void* found = std::memchr(bytes + at, kTextEnd, size - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    if (at == 0 ? atParagraphStart : bytes[at - 1] == kParagraphEnd) return at;
  }
  return size;
}

// A line ends a few bytes before a block does, so the search, from the
// back, seldom goes far.
std::size_t PastLastParagraphEndPortable(const char* bytes, std::size_t size) {
  for (std::size_t at = size; at > 0; --at) {
    if (bytes[at - 1] == kParagraphEnd) return at;
  }
  return 0;
}

#if defined(GLEANTXT_SSE2)
std::size_t PastLastParagraphEndSse2(const char* bytes, std::size_t size) {
  std::size_t at = size;
  const __m128i ends = _mm_set1_epi8(kParagraphEnd);
  const auto found = [&](std::size_t offset) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, ends)));
  };
  // Sixty-four bytes a step, the sixteen that hold the last end found then.
  for (; at >= 64; at -= 64) {
    const std::uint64_t chunk = std::uint64_t{found(at - 64)} | std::uint64_t{found(at - 48)} << 16 |
                                std::uint64_t{found(at - 32)} << 32 | std::uint64_t{found(at - 16)} << 48;
    if (chunk != 0) return at - static_cast<std::size_t>(std::countl_zero(chunk));
  }
  for (; at >= 16; at -= 16) {
    if (const unsigned last = found(at - 16)) return at - static_cast<std::size_t>(std::countl_zero(last << 16));
  }
  return PastLastParagraphEndPortable(bytes, at);
}
#endif

}  // namespace gleantxt
