#pragma once
// Text for today's editors. The Program editor stores its text in
// Windows-1252, with a few control bytes of its own among it (a line break,
// a non-breaking space, a picture, ...); this gives each byte the character
// it stands for, in UTF-8.
//
// Most bytes of a program (ASCII letters, digits, tabs) are their own UTF-8
// form, so a line goes out in runs of bytes copied as they are, and only the
// bytes between the runs are looked up one by one (LineEndExpansion).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/Simd.h"

namespace gleantxt {

// A byte that stands for nothing plain text can hold: a picture, or one of
// the bytes Windows-1252 leaves undefined.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character a byte of the editor's text stands for, or kNoCharacter.
char32_t CharacterOf(unsigned char byte);

// The byte of the editor's text that a character of a line comes back as,
// the inverse of CharacterOf for every character it gives; -1 for a
// character it never gives (one Windows-1252 has no byte for, or a control
// character the editor's own bytes stand for), and for the line ends.
int ByteOfCharacter(char32_t character);

// The UTF-8 form of a byte: none for a byte that stands for no character.
struct Utf8Form {
  std::array<char, 3> bytes;
  std::uint8_t size;
  std::string_view View() const { return {bytes.data(), size}; }
};
const Utf8Form& Utf8FormOf(unsigned char byte);
// Every byte's form, Utf8FormOf(byte) at its place.
const std::array<Utf8Form, 256>& Utf8Forms();

#if defined(GLEANTXT_SSE2)
// One bit for each of the sixteen bytes that is not its own form, and with
// the paragraph ends, for each 0x06 too: every byte below 0x80 is its own
// form but the editor's 0x07 to 0x10, which all change but the tab and the
// carriage return (a change of the table must change this too: a check
// beside the table holds them together).
template <char kFirst>
inline unsigned MaskFrom(__m128i bytes) {
  // The bytes from kFirst to 0x10 as 0 on, every other above them.
  const __m128i low = _mm_sub_epi8(bytes, _mm_set1_epi8(kFirst));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(0x10 - kFirst));
  const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(low, limit), low);
  const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x09)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0D)));
  // A byte above 0x7F has its top bit set.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(kept, inRange)) | _mm_movemask_epi8(bytes));
}
inline unsigned ChangedMask(__m128i bytes) { return MaskFrom<0x07>(bytes); }
#endif

// The UTF-8 of a text is made by LineMaker (LineEndExpansion.h), paragraph
// ends and all, in one sweep: the table is all it takes from here.

}  // namespace gleantxt
