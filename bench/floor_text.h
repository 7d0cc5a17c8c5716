/* What the two plain C floors share: the Program editor's header, the
 * characters of its bytes, and one pass from a program's bytes to its text.
 * Written apart from gleantxt on purpose: a floor that called into the
 * program would measure the program, and the benchmark checks the floors'
 * output against gleantxt's, byte for byte, before it uses them. */
#ifndef GLEANTXT_BENCH_FLOOR_TEXT_H
#define GLEANTXT_BENCH_FLOOR_TEXT_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* The fixed header: bytes 0 to 15 and 20 to 35 of every such file. */
static const unsigned char floor_ids[16] = {0x37, 0x00, 0x00, 0x10, 0x6D, 0x00, 0x00, 0x10,
                                            0x85, 0x00, 0x00, 0x10, 0xF4, 0x63, 0x08, 0x55};
static const unsigned char floor_second[16] = {0x5C, 0x00, 0x00, 0x10, 0x63, 0x00, 0x00, 0x10,
                                               0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x10};

/* Where the text of a Program editor file starts, or 0 when these bytes are
 * not such a file's header. */
static size_t floor_text_start(const unsigned char *bytes, size_t size) {
  if (size < 40 || memcmp(bytes, floor_ids, 16) != 0 || memcmp(bytes + 20, floor_second, 16) != 0) return 0;
  const unsigned char low = bytes[36];
  if ((low & 0x01) == 0) return 37;
  if ((low & 0x03) == 0x01) return 38;
  if ((low & 0x07) == 0x03) return 40;
  return 0;
}

/* Each byte's UTF-8 form (up to three bytes; none for a byte that stands
 * for no character), from Windows-1252 and the editor's own bytes. */
static unsigned char floor_form[256][4];
static unsigned char floor_size[256];

static void floor_make_forms(void) {
  static const uint32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint32_t c = byte;
    if (byte >= 0x80 && byte < 0xA0) c = high[byte - 0x80];
    switch (byte) {
      case 0x07: c = '\n'; break;
      case 0x08: c = '\f'; break;
      case 0x0A: c = '\t'; break;
      case 0x0B: c = 0x2011; break;
      case 0x0C: c = 0x00AD; break;
      case 0x0E: c = 0; break;
      case 0x0F: c = ' '; break;
      case 0x10: c = ' '; break; /* a non-breaking space, plain in today's text */
      default: break;
    }
    unsigned char *f = floor_form[byte];
    if (c == 0 && byte != 0) {
      floor_size[byte] = 0;
    } else if (c < 0x80) {
      f[0] = (unsigned char)c;
      floor_size[byte] = 1;
    } else if (c < 0x800) {
      f[0] = (unsigned char)(0xC0 | (c >> 6));
      f[1] = (unsigned char)(0x80 | (c & 0x3F));
      floor_size[byte] = 2;
    } else {
      f[0] = (unsigned char)(0xE0 | (c >> 12));
      f[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      f[2] = (unsigned char)(0x80 | (c & 0x3F));
      floor_size[byte] = 3;
    }
  }
}

/* The bytes of sixteen that are not their own UTF-8 form, the paragraph
 * end 0x06 aside: 0x07 to 0x10 but the tab and CR, and every byte above
 * 0x7F. */
static inline unsigned floor_utf8_mask(__m128i v) {
  const __m128i low = _mm_sub_epi8(v, _mm_set1_epi8(0x07));
  const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(0x09)), low);
  const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x09)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)));
  return (unsigned)(_mm_movemask_epi8(_mm_andnot_si128(kept, in)) | _mm_movemask_epi8(v));
}

/* The bytes from *p to stop one at a time; true at the end of the text. */
static inline int floor_bytes(const unsigned char **p, const unsigned char *stop, unsigned char **o,
                              unsigned char **line, unsigned *start, int utf8) {
  for (; *p < stop; ++*p) {
    const unsigned char b = **p;
    if (*start && b == 0x01) return 1;
    *start = b == 0x06;
    if (*start) {
      if (!utf8) *(*o)++ = '\r';
      *(*o)++ = '\n';
      *line = *o;
    } else if (utf8) {
      memcpy(*o, floor_form[b], 4);
      *o += floor_size[b];
    } else {
      *(*o)++ = b;
    }
  }
  return 0;
}

/* The text of the bytes from p to end into out (room for 3 bytes each and
 * 16 more; 32 readable bytes past end): a line for each paragraph, ended LF (utf8) or CR LF (DOS, the
 * bytes as they are), up to a 0x01 where a paragraph would begin; a last
 * paragraph with no 0x06 is not part of the text. Gives the bytes written.
 * One pass, sixteen bytes at a time: in UTF-8 a paragraph end becomes its
 * line end in place, and only sixteen that hold a byte to look up, or the
 * end of the text, go byte by byte. */
static size_t floor_convert(const unsigned char *p, const unsigned char *end, unsigned char *out, int utf8) {
  unsigned char *o = out;
  unsigned char *line = out; /* just past the last whole line */
  unsigned start = 1;        /* p is where a paragraph begins */
  const __m128i six = _mm_set1_epi8(0x06);
  const __m128i one = _mm_set1_epi8(0x01);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128((const __m128i *)p);
    const __m128i ends = _mm_cmpeq_epi8(v, six);
    const unsigned m6 = (unsigned)_mm_movemask_epi8(ends);
    const unsigned stop = ((m6 << 1) | start) & (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, one)) & 0xFFFF;
    if (utf8) {
      if ((stop | floor_utf8_mask(v)) == 0) {
        _mm_storeu_si128((__m128i *)o, _mm_xor_si128(v, _mm_and_si128(ends, _mm_set1_epi8(0x06 ^ '\n'))));
        if (m6) line = o + 16 - __builtin_clz(m6 << 16);
        o += 16;
        p += 16;
        start = m6 >> 15;
        continue;
      }
    } else if (stop == 0) {
      /* Each line of the sixteen stored, its CR LF put after it. */
      unsigned m = m6;
      const unsigned char *from = p;
      while (m) {
        const unsigned k = (unsigned)__builtin_ctz(m);
        _mm_storeu_si128((__m128i *)o, _mm_loadu_si128((const __m128i *)from));
        o += p + k - from;
        *o++ = '\r';
        *o++ = '\n';
        line = o;
        from = p + k + 1;
        m &= m - 1;
      }
      _mm_storeu_si128((__m128i *)o, _mm_loadu_si128((const __m128i *)from));
      o += p + 16 - from;
      p += 16;
      start = m6 >> 15;
      continue;
    }
    /* Byte by byte, to the end of these sixteen. */
    if (floor_bytes(&p, p + 16, &o, &line, &start, utf8)) return (size_t)(line - out);
  }
  floor_bytes(&p, end, &o, &line, &start, utf8);
  return (size_t)(line - out);
}

#endif
