#include "format/TextParagraphs.h"

#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

#include "format/EditorBytes.h"
#include "format/Utf8Text.h"

#include "format/Simd.h"

namespace gleantxt {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

// The output, written through a pointer into room made once: a text never
// gives more paragraph bytes than it has bytes, and one more for a last
// line without a line end.
class Paragraphs {
 public:
  Paragraphs(std::string& out, std::size_t textSize, std::size_t mostLength)
      : out_(out), start_(out.size()), mostLength_(mostLength) {
    out_.resize(start_ + textSize + 1);
    at_ = out_.data() + start_;
  }
  void Put(const char* bytes, std::size_t count) {
    std::memcpy(at_, bytes, count);
    at_ += count;
  }
  void Put(char byte) { *at_++ = byte; }
  // Ends the paragraph; false when the text has passed what a program holds.
  bool End() {
    *at_++ = kParagraphEnd;
    return Size() <= mostLength_;
  }
  std::size_t Size() const { return static_cast<std::size_t>(at_ - (out_.data() + start_)); }
  void Finish() { out_.resize(start_ + Size()); }

 private:
  std::string& out_;
  std::size_t start_;
  std::size_t mostLength_;
  char* at_ = nullptr;
};

// The characters of a line before the byte at `at`, which is valid UTF-8 up
// to there: every byte but the continuation bytes begins one.
std::size_t ColumnOf(std::string_view text, std::size_t lineStart, std::size_t at) {
  std::size_t column = 1;
  for (std::size_t i = lineStart; i < at; ++i) column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return column;
}

// The first byte at or after `at` that is not a plain character of one byte
// standing for itself: a control byte but the tab, or any byte of a longer
// character. Most of a program's text is such characters, and runs of them
// are copied as they are.
std::size_t NextSpecial(std::string_view text, std::size_t at) {
  const char* const data = text.data();
  const std::size_t size = text.size();
#if defined(GLEANTXT_SSE2)
  // Signed, the bytes from 0x80 up are below 0x20 too.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8(0x09);
  for (; size - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i special = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmplt_epi8(bytes, space));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special))) {
      return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
#endif
  for (; at < size; ++at) {
    const auto byte = static_cast<unsigned char>(data[at]);
    if ((byte < 0x20 && byte != 0x09) || byte >= 0x80) return at;
  }
  return size;
}

bool Continues(std::string_view text, std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The character of two to four bytes at `at` and its length, or a length of
// 0 for bytes that are no UTF-8: an overlong form, a surrogate, past
// U+10FFFF, cut short.
std::pair<char32_t, std::size_t> DecodeLong(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto tail = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]) & 0x3F); };
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (!Continues(text, at + 1)) return {0, 0};
    return {(static_cast<char32_t>(lead & 0x1F) << 6) | tail(1), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    if (!Continues(text, at + 1, low, high) || !Continues(text, at + 2)) return {0, 0};
    return {(static_cast<char32_t>(lead & 0x0F) << 12) | (tail(1) << 6) | tail(2), 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (!Continues(text, at + 1, low, high) || !Continues(text, at + 2) || !Continues(text, at + 3)) return {0, 0};
    return {(static_cast<char32_t>(lead & 0x07) << 18) | (tail(1) << 12) | (tail(2) << 6) | tail(3), 4};
  }
  return {0, 0};
}

std::optional<TextFault> DosParagraphs(std::string_view text, Paragraphs& out) {
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    if (text[at] == kTextEnd) return TextFault{TextFault::Kind::kTextEndFirst, line, 1};
    std::size_t end = text.find(kCrLf, at);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + kCrLf.size();
    if (end == std::string_view::npos) end = text.size();
    out.Put(text.data() + at, end - at);
    if (!out.End()) return TextFault{TextFault::Kind::kTooLong, line, 0};
    at = next;
  }
  return std::nullopt;
}

std::optional<TextFault> Utf8Paragraphs(std::string_view text, Paragraphs& out) {
  std::size_t at = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::size_t line = 1;
  std::size_t lineStart = at;
  const auto fault = [&](TextFault::Kind kind, char32_t character = 0) {
    return TextFault{kind, line, ColumnOf(text, lineStart, at), character};
  };
  while (at < text.size()) {
    if (at == lineStart && text[at] == kTextEnd) return fault(TextFault::Kind::kTextEndFirst);
    const std::size_t special = NextSpecial(text, at);
    out.Put(text.data() + at, special - at);
    at = special;
    if (at == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (byte == '\n' || (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
      if (!out.End()) return fault(TextFault::Kind::kTooLong);
      at += byte == '\n' ? 1 : 2;
      ++line;
      lineStart = at;
      continue;
    }
    char32_t character = byte;
    if (byte >= 0x80) {
      std::tie(character, length) = DecodeLong(text, at);
      if (length == 0) return fault(TextFault::Kind::kNotUtf8);
    }
    const int stored = ByteOfCharacter(character);
    if (stored < 0) return fault(TextFault::Kind::kNoByte, character);
    out.Put(static_cast<char>(stored));
    at += length;
  }
  if (at > lineStart && !out.End()) return fault(TextFault::Kind::kTooLong);
  return std::nullopt;
}

}  // namespace

std::optional<TextFault> AppendParagraphs(std::string_view text, LineForm form, std::string& out,
                                          std::size_t mostLength) {
  Paragraphs paragraphs(out, text.size(), mostLength);
  const std::optional<TextFault> fault =
      form == LineForm::kAsStored ? DosParagraphs(text, paragraphs) : Utf8Paragraphs(text, paragraphs);
  paragraphs.Finish();
  return fault;
}

}  // namespace gleantxt
