/*
 * Checks UTF-8 byte by byte. What is still due is kept between calls, so a character may be split
 * across pieces; once bad, the stream stays bad.
 */
#include "text/TextCheck.h"

namespace gleantxt {

void TextCheck::Add(std::string_view bytes) {
  for (const char signedByte : bytes) {
    if (bad_) return;
    const auto byte = static_cast<unsigned char>(signedByte);
    if (needed_ > 0) {
      if (byte < low_ || byte > high_) {
        bad_ = true;
        return;
      }
      --needed_;
      // A narrowed range holds for one byte: E0 needs A0 to BF next, then 80 to BF.
      low_ = 0x80;
      high_ = 0xBF;
      continue;
    }
    if (byte == 0x00) {
      bad_ = true;
    } else if (byte < 0x80) {
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2;
      if (byte == 0xE0) low_ = 0xA0;
      if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3;
      if (byte == 0xF0) low_ = 0x90;
      if (byte == 0xF4) high_ = 0x8F;
    } else {
      bad_ = true;
    }
  }
}

}  // namespace gleantxt
