#include "convert/ParagraphRun.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gleantxt {

namespace {

constexpr char kParagraphEnd = '\x06';
constexpr char kTextEnd = '\x01';

// The offset just past the last paragraph end among the bytes from from to
// size; from for none. A line ends a few bytes before the block does, so
// the search from the back seldom goes far.
std::size_t PastLastEnd(const char* bytes, std::size_t from, std::size_t size) {
  std::size_t at = size;
#if defined(__SSE2__)
  const __m128i ends = _mm_set1_epi8(kParagraphEnd);
  for (; at - from >= 16; at -= 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - 16));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, ends)));
    if (found != 0) return at - static_cast<std::size_t>(std::countl_zero(found << 16));
  }
#endif
  for (; at > from; --at) {
    if (bytes[at - 1] == kParagraphEnd) return at;
  }
  return from;
}

}  // namespace

std::size_t ParagraphRunEnd(const char* bytes, std::size_t size, std::size_t from) {
  // Only a 0x01 that begins a paragraph ends the text: one where the run
  // begins or right after a paragraph end. Any other is a byte of its
  // paragraph.
  for (std::size_t at = from; at < size; ++at) {
    const void* found = std::memchr(bytes + at, kTextEnd, size - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    if (at == from || bytes[at - 1] == kParagraphEnd) return at;
  }
  return PastLastEnd(bytes, from, size);
}

}  // namespace gleantxt
