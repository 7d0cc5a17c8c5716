#include "format/ParagraphRun.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/EditorBytes.h"

namespace gleantxt {

std::size_t ParagraphRunEnd(const char* bytes, std::size_t size, std::size_t from) {
  const std::size_t whole = from + PastLastParagraphEnd(bytes + from, size - from);
  // Only a 0x01 that begins a paragraph ends the text: one where the run
  // begins or right after a paragraph end. Any other is a byte of its
  // paragraph, and one past the last paragraph end changes nothing.
  for (std::size_t at = from; at < whole; ++at) {
    const void* found = std::memchr(bytes + at, kTextEnd, whole - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    if (at == from || bytes[at - 1] == kParagraphEnd) return at;
  }
  return whole;
}

std::size_t PastLastParagraphEnd(const char* bytes, std::size_t size) {
  std::size_t at = size;
#if defined(__SSE2__)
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
#endif
  for (; at > 0; --at) {
    if (bytes[at - 1] == kParagraphEnd) return at;
  }
  return 0;
}

}  // namespace gleantxt
