#pragma once
// The paragraph ends (0x06) of a block, found 64 bytes at a time: a
// block of short paragraphs is looked through once, and each end costs a
// bit taken from a mask rather than a search of its own.

#include <bit>
#include <cstddef>
#include <cstdint>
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
    const std::size_t chunk = from & ~(kChunk - 1);
    if (chunk != chunk_) Load(chunk);
    for (;;) {
      const std::uint64_t ahead = mask_ & (~std::uint64_t{0} << (from - chunk_));
      if (ahead != 0) return chunk_ + static_cast<std::size_t>(std::countr_zero(ahead));
      if (chunk_ + kChunk >= size_) return size_;
      Load(chunk_ + kChunk);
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
  static constexpr std::size_t kChunk = 64;

  // The 0x06 among sixteen bytes at at, one bit each.
  unsigned Ends16(std::size_t at) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_ + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEnd))));
  }

  // One bit for each 0x06 among the 64 bytes from chunk, or among the fewer
  // that the block has left: a chunk holds several short paragraphs, so the
  // search seldom moves on, and then by a chunk at once.
  void Load(std::size_t chunk) {
    chunk_ = chunk;
    if (chunk + kChunk <= size_) {
      mask_ = std::uint64_t{Ends16(chunk)} | std::uint64_t{Ends16(chunk + 16)} << 16 |
              std::uint64_t{Ends16(chunk + 32)} << 32 | std::uint64_t{Ends16(chunk + 48)} << 48;
      return;
    }
    mask_ = 0;
    std::size_t at = chunk;
    for (; at + 16 <= size_; at += 16) mask_ |= std::uint64_t{Ends16(at)} << (at - chunk);
    for (; at < size_; ++at) {
      if (bytes_[at] == kEnd) mask_ |= std::uint64_t{1} << (at - chunk);
    }
  }

  std::size_t chunk_ = ~std::size_t{0};
  std::uint64_t mask_ = 0;
#endif
  const char* bytes_;
  std::size_t size_;
};

}  // namespace gleantxt
