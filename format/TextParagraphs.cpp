#include "format/TextParagraphs.h"

#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

#include "format/EditorBytes.h"
#include "format/Utf8Text.h"
#include "text/DosLineEnd.h"

#include "format/Simd.h"

namespace gleantxt {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The paragraphs of a run of lines, appended to out through a pointer into
// room made once: a text never gives more paragraph bytes than it has
// bytes, and one more for a last line without a line end.
class Paragraphs {
 public:
  Paragraphs(std::string& out, std::size_t textSize, std::size_t room)
      : out_(out), start_(out.size()), room_(room) {
    // And sixteen bytes more, which CopyPlain may store past what it keeps.
    out_.resize(start_ + textSize + 1 + 16);
    at_ = out_.data() + start_;
  }
  void Put(const char* bytes, std::size_t count) {
    std::memcpy(at_, bytes, count);
    at_ += count;
  }
  void Put(char byte) { *at_++ = byte; }
  // Copies the run of plain characters (PlainMask) from `at` and gives
  // where it ends: sixteen bytes are stored at a time as they are looked
  // at, and only those before the first other byte are kept.
  std::size_t CopyPlain(std::string_view text, std::size_t at);
  // As CopyPlain, but it goes on over the line feeds, each a paragraph end
  // of the same size, while a block of sixteen holds nothing else but plain
  // characters and no 0x01: most blocks of a text. The lines are counted
  // only where a fault needs their number.
  std::size_t CopyLines(std::string_view text, std::size_t at);
  // Ends the paragraph; false when the text has passed what a program holds.
  bool End() {
    *at_++ = kParagraphEnd;
    return Size() <= room_;
  }
  std::size_t Size() const { return static_cast<std::size_t>(at_ - (out_.data() + start_)); }
  void Finish() { out_.resize(start_ + Size()); }

 private:
  std::string& out_;
  std::size_t start_;
  std::size_t room_;
  char* at_ = nullptr;
};

#if defined(GLEANTXT_SSE2)
// One bit for each of sixteen bytes that is not a plain character of one
// byte standing for itself: a control byte but the tab, or any byte of a
// longer character. Signed, the bytes from 0x80 up are below 0x20 too.
inline unsigned SpecialMask(__m128i bytes) {
  const __m128i special = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x09)),
                                           _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

std::size_t Paragraphs::CopyLines(std::string_view text, std::size_t at) {
#if defined(GLEANTXT_SSE2)
  const char* const data = text.data();
  const std::size_t size = text.size();
  char* const base = out_.data() + start_;
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i end = _mm_set1_epi8(kParagraphEnd);
  const __m128i textEnd = _mm_set1_epi8(kTextEnd);
  while (size - at >= 16 && static_cast<std::size_t>(at_ - base) + 16 <= room_) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i feeds = _mm_cmpeq_epi8(bytes, lineFeed);
    const auto feedMask = static_cast<unsigned>(_mm_movemask_epi8(feeds));
    if (SpecialMask(bytes) != feedMask || _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, textEnd)) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at_), _mm_or_si128(_mm_andnot_si128(feeds, bytes), _mm_and_si128(feeds, end)));
    at_ += 16;
    at += 16;
  }
#endif
  return CopyPlain(text, at);
}

// The line feeds among the bytes: a line's number, where a fault names it.
std::size_t LineFeeds(std::string_view bytes) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t count = 0;
  std::size_t at = 0;
#if defined(GLEANTXT_SSE2)
  // Each lane counts down by one for every line feed, 255 blocks at most
  // before the lanes are summed.
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (size - at >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int round = 0; round < 255 && size - at >= 16; ++round, at += 16) {
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), lineFeed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; at < size; ++at) count += data[at] == '\n';
  return count;
}

inline bool IsSpecial(unsigned char byte) { return (byte < 0x20 && byte != 0x09) || byte >= 0x80; }

// Most of a program's text is such plain characters, copied as they are.
std::size_t Paragraphs::CopyPlain(std::string_view text, std::size_t at) {
  const char* const data = text.data();
  const std::size_t size = text.size();
#if defined(GLEANTXT_SSE2)
  while (size - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at_), bytes);
    if (const unsigned mask = SpecialMask(bytes)) {
      const auto plain = static_cast<std::size_t>(std::countr_zero(mask));
      at_ += plain;
      return at + plain;
    }
    at_ += 16;
    at += 16;
  }
#endif
  for (; at < size && !IsSpecial(static_cast<unsigned char>(data[at])); ++at) *at_++ = data[at];
  return at;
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

// Whole lines but where final: the last line then needs no line end.
std::optional<TextFault> DosParagraphs(std::string_view text, Paragraphs& out, std::size_t& line) {
  for (std::size_t at = 0; at < text.size(); ++line) {
    if (text[at] == kTextEnd) return TextFault{TextFault::Kind::kTextEndFirst, line, 1};
    std::size_t end = text.find(kDosLineEnd, at);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + kDosLineEnd.size();
    if (end == std::string_view::npos) end = text.size();
    out.Put(text.data() + at, end - at);
    if (!out.End()) return TextFault{TextFault::Kind::kTooLong, line, 0};
    at = next;
  }
  return std::nullopt;
}

std::optional<TextFault> Utf8Paragraphs(std::string_view text, Paragraphs& out, std::size_t line, bool first) {
  const std::size_t start = first && text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::size_t at = start;
  // The line and the column, counted back from the fault: the column in
  // characters, every byte but a continuation byte beginning one.
  const auto fault = [&](TextFault::Kind kind, char32_t character = 0) {
    const std::string_view before = text.substr(0, at);
    const std::size_t feed = before.rfind('\n');
    const std::size_t lineBegin = feed == std::string_view::npos ? start : feed + 1;
    std::size_t column = 1;
    for (std::size_t i = lineBegin; i < at; ++i) column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return TextFault{kind, line + LineFeeds(before), column, character};
  };
  while (at < text.size()) {
    at = out.CopyLines(text, at);
    if (at == text.size()) break;
    // Looked at after the copy, which may have gone over line ends.
    if (text[at] == kTextEnd && (at == start || text[at - 1] == '\n')) return fault(TextFault::Kind::kTextEndFirst);
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (byte == '\n' || (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
      if (!out.End()) return fault(TextFault::Kind::kTooLong);
      at += byte == '\n' ? 1 : 2;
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
  // A last line without a line end.
  if (text.size() > start && text.back() != '\n' && !out.End()) return fault(TextFault::Kind::kTooLong);
  return std::nullopt;
}

}  // namespace

std::optional<TextFault> TextToParagraphs::Convert(std::string_view lines, std::string& out) {
  Paragraphs paragraphs(out, lines.size(), mostLength_ - length_);
  const std::optional<TextFault> fault = form_ == LineForm::kAsStored
                                             ? DosParagraphs(lines, paragraphs, line_)
                                             : Utf8Paragraphs(lines, paragraphs, line_, !started_);
  // Today's text counts its lines only where it needs them.
  if (form_ == LineForm::kUtf8 && !fault) line_ += LineFeeds(lines);
  started_ = true;
  length_ += paragraphs.Size();
  paragraphs.Finish();
  return fault;
}

std::size_t TextToParagraphs::LineEndAfter(std::string_view bytes, bool last) const {
  if (form_ == LineForm::kUtf8) {
    const std::size_t at = last ? bytes.rfind('\n') : bytes.find('\n');
    return at == std::string_view::npos ? 0 : at + 1;
  }
  // A CR LF whose CR the unfinished line holds ends a line too.
  const bool joined = !unfinished_.empty() && unfinished_.back() == '\r' && bytes.starts_with('\n');
  const std::size_t at = last ? bytes.rfind(kDosLineEnd) : bytes.find(kDosLineEnd);
  if (at != std::string_view::npos && (last || !joined)) return at + kDosLineEnd.size();
  return joined ? 1 : 0;
}

std::optional<TextFault> TextToParagraphs::Feed(std::string_view bytes, std::string& out) {
  if (!unfinished_.empty()) {
    // The line it left is finished first, where a line end comes.
    const std::size_t end = LineEndAfter(bytes, false);
    if (end == 0) {
      unfinished_ += bytes;
      return std::nullopt;
    }
    unfinished_.append(bytes.substr(0, end));
    bytes.remove_prefix(end);
    const std::optional<TextFault> fault = Convert(unfinished_, out);
    unfinished_.clear();
    if (fault) return fault;
  }
  const std::size_t end = LineEndAfter(bytes, true);
  unfinished_.assign(bytes.substr(end));
  return end == 0 ? std::nullopt : Convert(bytes.substr(0, end), out);
}

std::optional<TextFault> TextToParagraphs::Finish(std::string& out) {
  const std::optional<TextFault> fault = Convert(unfinished_, out);
  unfinished_.clear();
  return fault;
}

std::optional<TextFault> AppendParagraphs(std::string_view text, LineForm form, std::string& out,
                                          std::size_t mostLength) {
  TextToParagraphs paragraphs(form, mostLength);
  if (std::optional<TextFault> fault = paragraphs.Feed(text, out)) return fault;
  return paragraphs.Finish(out);
}

}  // namespace gleantxt
