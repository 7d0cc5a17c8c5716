#pragma once
// The paragraph ends (0x06) of a block, found sixteen bytes at a time: a
// block of short paragraphs is looked through once, and each end costs a
// bit taken from a mask rather than a search of its own.

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gleantxt {

class ParagraphEnds {
 public:
  ParagraphEnds(const char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // The offset of the first 0x06 at or after from, or the size when there is
  // none. from never goes back between calls and is at most the size.
  std::size_t Next(std::size_t from) {
#if defined(__SSE2__)
    const std::size_t chunk = from & ~std::size_t{15};
    if (chunk != chunk_) Load(chunk);
    for (;;) {
      const unsigned ahead = mask_ & (~0U << (from - chunk_));
      if (ahead != 0) return chunk_ + static_cast<std::size_t>(std::countr_zero(ahead));
      if (chunk_ + 16 >= size_) return size_;
      Load(chunk_ + 16);
      from = chunk_;
    }
#else
    const void* found = from < size_ ? std::memchr(bytes_ + from, kEnd, size_ - from) : nullptr;
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_) : size_;
#endif
  }

 private:
  static constexpr char kEnd = '\x06';

#if defined(__SSE2__)
  // One bit for each 0x06 among the sixteen bytes from chunk, or among the
  // fewer that the block has left.
  void Load(std::size_t chunk) {
    chunk_ = chunk;
    if (chunk + 16 <= size_) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_ + chunk));
      mask_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEnd))));
      return;
    }
    mask_ = 0;
    for (std::size_t at = chunk; at < size_; ++at) {
      if (bytes_[at] == kEnd) mask_ |= 1U << (at - chunk);
    }
  }

  std::size_t chunk_ = ~std::size_t{0};
  unsigned mask_ = 0;
#endif
  const char* bytes_;
  std::size_t size_;
};

}  // namespace gleantxt
