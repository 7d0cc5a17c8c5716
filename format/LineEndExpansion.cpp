#include "format/LineEndExpansion.h"

#include <bit>
#include <cstring>

#include "format/EditorBytes.h"
#include "format/Simd.h"
#include "format/Utf8Text.h"

namespace gleantxt {

namespace {

// Notes line ends in order, a word of bits stored at a time: the bits of a
// sweep come in stretches of up to 64, each for the bytes of output that
// follow the last.
template <bool kNoted>
class EndBits {
 public:
  explicit EndBits(LineEndBits at) {
    if constexpr (kNoted) {
      word_ = at.words + at.bit / 64;
      fill_ = static_cast<unsigned>(at.bit % 64);
      bits_ = *word_;
    }
  }
  EndBits(const EndBits&) = delete;
  EndBits& operator=(const EndBits&) = delete;
  ~EndBits() {
    if constexpr (kNoted) *word_ = bits_;
  }
  // The bits of the next count bytes of output, at most 64 (and bits clear
  // from count on).
  void Append(std::uint64_t bits, unsigned count) {
    if constexpr (kNoted) {
      // Without a branch: where the stretches end is the data's, and a
      // branch on it would be guessed wrong every few stretches.
      bits_ |= bits << fill_;
      const unsigned next = fill_ + count;
      const unsigned full = next / 64;
      *word_ = bits_;
      word_ += full;
      // Past a full word, the bits that did not fit: none when the stretch
      // filled a word that began with it (a shift of 64 in two steps).
      const std::uint64_t rest = bits >> 1 >> (63 - fill_);
      bits_ = full != 0 ? rest : bits_;
      fill_ = next % 64;
    }
  }
  // The next count bytes of output, none of them a line end: the words they
  // pass are clear already.
  void Skip(std::size_t count) {
    if constexpr (kNoted) {
      const std::size_t next = fill_ + count;
      if (next >= 64) {
        *word_ = bits_;
        word_ += next / 64;
        bits_ = 0;
      }
      fill_ = static_cast<unsigned>(next % 64);
    }
  }

 private:
  std::uint64_t* word_ = nullptr;
  std::uint64_t bits_ = 0;
  unsigned fill_ = 0;
};

// Line by line, where nothing faster is at hand.
template <bool kNoted>
Expanded ExpandEachLine(std::string_view paragraphs, char* out, std::array<char, 2> end, std::size_t endSize,
                        LineEndBits bits) {
  Expanded expanded;
  for (;;) {
    const void* found = std::memchr(paragraphs.data(), kParagraphEnd, paragraphs.size());
    if (found == nullptr) {
      // A paragraph that goes on past the piece: its bytes so far.
      if (!paragraphs.empty()) std::memcpy(out + expanded.size, paragraphs.data(), paragraphs.size());
      expanded.size += paragraphs.size();
      break;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - paragraphs.data());
    std::memcpy(out + expanded.size, paragraphs.data(), length);
    std::memcpy(out + expanded.size + length, end.data(), endSize);
    expanded.size += length + endSize;
    if constexpr (kNoted) {
      const std::size_t bit = bits.bit + expanded.size - 1;
      bits.words[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    ++expanded.lines;
    paragraphs.remove_prefix(length + 1);
  }
  return expanded;
}

#if defined(GLEANTXT_SSSE3)

// For each pattern of 0x06 among eight bytes: where each byte of the output
// comes from (lanes 0 to 7 the bytes, 8 and 9 the two bytes of the line
// end), how many bytes it is, and which of them end a line.
struct PairTable {
  alignas(16) std::array<std::array<std::uint8_t, 16>, 256> from;
  std::array<std::uint16_t, 256> ends;
  std::array<std::uint8_t, 256> size;
};

constexpr PairTable MakePairTable() {
  PairTable table{};
  for (unsigned pattern = 0; pattern < 256; ++pattern) {
    std::array<std::uint8_t, 16>& from = table.from[pattern];
    unsigned at = 0;
    std::uint16_t ends = 0;
    for (unsigned byte = 0; byte < 8; ++byte) {
      if ((pattern >> byte & 1) != 0) {
        from[at++] = 8;
        ends = static_cast<std::uint16_t>(ends | 1U << at);
        from[at++] = 9;
      } else {
        from[at++] = static_cast<std::uint8_t>(byte);
      }
    }
    for (unsigned rest = at; rest < 16; ++rest) from[rest] = 0x80;
    table.ends[pattern] = ends;
    table.size[pattern] = static_cast<std::uint8_t>(at);
  }
  return table;
}

constexpr PairTable kPairs = MakePairTable();

// Sixteen bytes with the 0x06 at the bits of pattern, of which the first
// count are expanded (the rest hold no 0x06), each half through the table.
// Both halves are stored whole, the second over what the first left past
// itself.
template <bool kNoted>
__attribute__((target("ssse3,popcnt"))) inline char* ExpandPairs16(__m128i bytes, unsigned pattern, unsigned count,
                                                                   __m128i end, char* out, EndBits<kNoted>& bits) {
  const unsigned low = pattern & 0xFF;
  const unsigned high = pattern >> 8;
  const __m128i first = _mm_shuffle_epi8(_mm_unpacklo_epi64(bytes, end),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.from[low].data())));
  const __m128i second = _mm_shuffle_epi8(_mm_unpackhi_epi64(bytes, end),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.from[high].data())));
  // The bytes past count are the last of their half, one byte each.
  const unsigned lowCount = count < 8 ? count : 8;
  const unsigned firstSize = kPairs.size[low] - (8 - lowCount);
  const unsigned secondSize = kPairs.size[high] - (8 - (count - lowCount));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + firstSize), second);
  bits.Append(std::uint64_t{kPairs.ends[low]} | std::uint64_t{kPairs.ends[high]} << firstSize,
              firstSize + secondSize);
  return out + firstSize + secondSize;
}

template <bool kNoted>
__attribute__((target("ssse3,popcnt"))) Expanded ExpandPairs(std::string_view paragraphs, char* out,
                                                             std::array<char, 2> end, LineEndBits at) {
  EndBits<kNoted> bits(at);
  const char* const in = paragraphs.data();
  const std::size_t size = paragraphs.size();
  char* const start = out;
  const __m128i ends = _mm_set1_epi8(kParagraphEnd);
  // Made from a register: a 16-bit set of the pair had it stored, then
  // loaded 32 bits wide, a load that waits for the store to land.
  const unsigned pair = static_cast<unsigned char>(end[0]) | static_cast<unsigned>(static_cast<unsigned char>(end[1])) << 8;
  const __m128i lineEnd = _mm_set1_epi32(static_cast<int>(pair * 0x10001U));
  std::size_t done = 0;
  for (; done + 64 <= size; done += 64) {
    __m128i bytes[4];
    __m128i found[4];
    for (int i = 0; i < 4; ++i) {
      bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 16 * i));
      found[i] = _mm_cmpeq_epi8(bytes[i], ends);
    }
    // A long line, which ends past these 64 bytes, as the run ends with a
    // paragraph end: the bytes stored as they are up to its end.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(found[0], found[1]), _mm_or_si128(found[2], found[3]))) == 0) {
      for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), bytes[i]);
      // The next sixteen bytes, then the next, where the run has them: most
      // lines end there. A longer line is searched and copied by the C
      // library's widest moves.
      std::size_t length = 64;
      for (int step = 0; step < 2 && done + length + 16 <= size; ++step, length += 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + length));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), next);
        if (const auto pattern = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, ends)))) {
          length += static_cast<std::size_t>(std::countr_zero(pattern));
          break;
        }
      }
      if (done + length == size || in[done + length] != kParagraphEnd) {
        const auto* const last =
            static_cast<const char*>(std::memchr(in + done + length, kParagraphEnd, size - done - length));
        if (last == nullptr) {
          // A paragraph that goes on past the piece: its bytes so far, and
          // nothing more to do.
          std::memcpy(out + length, in + done + length, size - done - length);
          out += size - done;
          bits.Skip(size - done);
          done = size;
          break;
        }
        const auto rest = static_cast<std::size_t>(last - (in + done)) - length;
        std::memcpy(out + length, in + done + length, rest);
        length += rest;
      }
      std::memcpy(out + length, end.data(), 2);
      out += length + 2;
      bits.Skip(length + 1);
      bits.Append(1, 1);
      done += length + 1 - 64;
      continue;
    }
    unsigned patterns[4];
    for (int i = 0; i < 4; ++i) patterns[i] = static_cast<unsigned>(_mm_movemask_epi8(found[i]));
    for (int i = 0; i < 4; ++i) out = ExpandPairs16(bytes[i], patterns[i], 16, lineEnd, out, bits);
  }
  for (; done + 16 <= size; done += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    const auto pattern = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ends)));
    out = ExpandPairs16(bytes, pattern, 16, lineEnd, out, bits);
  }
  if (done < size) {
    // The last bytes from a copy: nothing past the run is read.
    const auto count = static_cast<unsigned>(size - done);
    alignas(16) char last[16] = {};
    std::memcpy(last, in + done, count);
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
    const auto pattern = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ends)));
    out = ExpandPairs16(bytes, pattern, count, lineEnd, out, bits);
  }
  Expanded expanded;
  expanded.size = static_cast<std::size_t>(out - start);
  expanded.lines = expanded.size - size;
  return expanded;
}

// A one-byte line end: each 0x06 replaced where it stands.
template <bool kNoted>
__attribute__((target("ssse3,popcnt"))) Expanded ExpandSingles(std::string_view paragraphs, char* out, char end,
                                                               LineEndBits at) {
  EndBits<kNoted> bits(at);
  const char* const in = paragraphs.data();
  const std::size_t size = paragraphs.size();
  const __m128i ends = _mm_set1_epi8(kParagraphEnd);
  const __m128i change = _mm_set1_epi8(static_cast<char>(kParagraphEnd ^ end));
  std::size_t lines = 0;
  for (std::size_t done = 0; done < size; done += 16) {
    const unsigned count = size - done < 16 ? static_cast<unsigned>(size - done) : 16;
    alignas(16) char last[16] = {};
    const char* from = in + done;
    if (count < 16) {
      std::memcpy(last, from, count);
      from = last;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i found = _mm_cmpeq_epi8(bytes, ends);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_xor_si128(bytes, _mm_and_si128(found, change)));
    const auto pattern = static_cast<unsigned>(_mm_movemask_epi8(found));
    lines += static_cast<std::size_t>(std::popcount(pattern));
    bits.Append(pattern, count);
  }
  Expanded expanded;
  expanded.size = size;
  expanded.lines = lines;
  return expanded;
}

#endif

// Sixteen bytes at a time, each stretch of them that is its own form stored
// as it is; with kVector the stretches are found by vector compares.
template <bool kNoted, bool kVector>
Expanded ExpandUtf8(std::string_view paragraphs, char* out, LineEndBits at) {
  static_assert(sizeof(Utf8Form) == 4);
  EndBits<kNoted> bits(at);
  Expanded expanded;
  char* const start = out;
  const std::array<Utf8Form, 256>& forms = Utf8Forms();
  const Utf8Form lineEnd{{'\n'}, 1};
  const char* in = paragraphs.data();
  std::size_t size = paragraphs.size();
  // The last bytes from a copy with room behind them: each stretch is
  // stored as the sixteen bytes from where it begins.
  alignas(16) char last[48] = {};
#if defined(GLEANTXT_SSE2)
  const __m128i ends = _mm_set1_epi8(kParagraphEnd);
  const __m128i change = _mm_set1_epi8(kParagraphEnd ^ '\n');
  const __m128i one = _mm_set1_epi8(1);
  // The paragraph ends of the sixteen bytes that needed no look-up, summed
  // in each half.
  __m128i lineCount = _mm_setzero_si128();
#endif
  for (std::size_t done = 0; done < size; done += 16) {
    if (size - done < 32 && in != last) {
      std::memcpy(last, in + done, size - done);
      in = last;
      size -= done;
      done = 0;
    }
    const char* const sixteen = in + done;
    const unsigned count = size - done < 16 ? static_cast<unsigned>(size - done) : 16;
    unsigned others = 0;
#if defined(GLEANTXT_SSE2)
    if constexpr (kVector) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
      const __m128i found = _mm_cmpeq_epi8(bytes, ends);
      const auto endMask = static_cast<unsigned>(_mm_movemask_epi8(found));
      others = ChangedMask(bytes);
      if (others == 0) {
        // Nothing to look up: each 0x06 made LF where it stands.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(bytes, _mm_and_si128(found, change)));
        out += count;
        bits.Append(endMask, count);
        lineCount = _mm_add_epi64(lineCount, _mm_sad_epu8(_mm_and_si128(found, one), _mm_setzero_si128()));
        continue;
      }
      others |= endMask;
    }
#endif
    if constexpr (!kVector) {
      for (unsigned i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(sixteen[i]);
        if (byte == static_cast<unsigned char>(kParagraphEnd) || forms[byte].size != 1 || forms[byte].bytes[0] != sixteen[i]) {
          others |= 1U << i;
        }
      }
    }
    char* const first = out;
    // The line ends among the output of these sixteen bytes, at most 48.
    std::uint64_t ends = 0;
    unsigned from = 0;
    while (others != 0) {
      const auto other = static_cast<unsigned>(std::countr_zero(others));
      others &= others - 1;
      // The bytes before it as they are, then its form: four bytes stored at
      // once, what lies past them overwritten by what follows.
      std::memcpy(out, sixteen + from, 16);
      out += other - from;
      const auto byte = static_cast<unsigned char>(sixteen[other]);
      const bool end = byte == static_cast<unsigned char>(kParagraphEnd);
      const Utf8Form& form = end ? lineEnd : forms[byte];
      std::memcpy(out, &form, sizeof form);
      ends |= std::uint64_t{end} << (out - first);
      expanded.lines += end ? 1 : 0;
      expanded.leftOut += form.size == 0 ? 1 : 0;
      out += form.size;
      from = other + 1;
    }
    std::memcpy(out, sixteen + from, 16);
    out += count - from;
    bits.Append(ends, static_cast<unsigned>(out - first));
  }
#if defined(GLEANTXT_SSE2)
  if constexpr (kVector) {
    alignas(16) std::uint64_t counts[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), lineCount);
    expanded.lines += counts[0] + counts[1];
  }
#endif
  expanded.size = static_cast<std::size_t>(out - start);
  return expanded;
}

}  // namespace

Expanded ExpandStoredPortable(std::string_view bytes, char* out, std::array<char, 2> end, std::size_t endSize,
                              LineEndBits bits) {
  return bits.words != nullptr ? ExpandEachLine<true>(bytes, out, end, endSize, bits)
                               : ExpandEachLine<false>(bytes, out, end, endSize, bits);
}

Expanded ExpandUtf8Portable(std::string_view bytes, char* out, LineEndBits bits) {
  return bits.words != nullptr ? ExpandUtf8<true, false>(bytes, out, bits) : ExpandUtf8<false, false>(bytes, out, bits);
}

#if defined(GLEANTXT_SSSE3)
Expanded ExpandStoredSsse3(std::string_view bytes, char* out, std::array<char, 2> end, std::size_t endSize,
                           LineEndBits bits) {
  if (endSize == 2) {
    return bits.words != nullptr ? ExpandPairs<true>(bytes, out, end, bits) : ExpandPairs<false>(bytes, out, end, bits);
  }
  return bits.words != nullptr ? ExpandSingles<true>(bytes, out, end[0], bits)
                               : ExpandSingles<false>(bytes, out, end[0], bits);
}
#endif

#if defined(GLEANTXT_SSE2)
Expanded ExpandUtf8Sse2(std::string_view bytes, char* out, LineEndBits bits) {
  return bits.words != nullptr ? ExpandUtf8<true, true>(bytes, out, bits) : ExpandUtf8<false, true>(bytes, out, bits);
}
#endif

LineMaker::LineMaker(LineForm form, std::string_view lineEnd, const LineSteps& steps) : form_(form), steps_(&steps) {
  if (form_ == LineForm::kUtf8) lineEnd = "\n";
  endSize_ = lineEnd.copy(end_.data(), end_.size());
}

}  // namespace gleantxt
