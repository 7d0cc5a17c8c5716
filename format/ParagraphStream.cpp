#include "format/ParagraphStream.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/EditorBytes.h"
#include "format/Utf8Text.h"

namespace gleantxt {

namespace {

// Output is handed on in batches of about this size: large enough that a
// file of short lines costs few writes, small enough to stay in cache.
constexpr std::size_t kBatchSize = 65536;

// Every 0x06 of the bytes made a line end. A search for each would cost a
// call for every line of a text of short lines; the bytes are gone through
// once instead, sixteen at a time where the processor can, and every
// sixteen are stored again whether they held one or not: with a line end
// in most of them, a test would be guessed wrong at every other turn.
void MakeLineEnds(char* at, char* const end) {
#if defined(__SSE2__)
  const __m128i paragraphEnd = _mm_set1_epi8(kParagraphEnd);
  const __m128i change = _mm_set1_epi8(kParagraphEnd ^ '\n');
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i ends = _mm_cmpeq_epi8(bytes, paragraphEnd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_xor_si128(bytes, _mm_and_si128(ends, change)));
  }
#endif
  for (; at < end; ++at) {
    if (*at == kParagraphEnd) *at = '\n';
  }
}

}  // namespace

bool ParagraphStream::Feed(std::string_view bytes) {
  while (!ended_ && !bytes.empty()) {
    if (unfinished_.empty() && bytes.front() == kTextEnd) {
      ended_ = true;
      break;
    }
    if (unfinished_.empty()) {
      // The whole paragraphs before the first 0x01 at once: only at a 0x01
      // can the text end.
      const std::size_t last = bytes.substr(0, bytes.find(kTextEnd)).rfind(kParagraphEnd);
      if (last != std::string_view::npos) {
        WriteParagraphs(bytes.substr(0, last + 1));
        bytes.remove_prefix(last + 1);
        continue;
      }
    }
    // One paragraph: the end of one that an earlier piece began, or one that
    // holds a 0x01 of its own.
    const void* found = std::memchr(bytes.data(), kParagraphEnd, bytes.size());
    if (found == nullptr) {
      unfinished_.append(bytes);
      break;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (unfinished_.empty()) {
      WriteLine(bytes.substr(0, length));
    } else {
      unfinished_.append(bytes.substr(0, length));
      WriteLine(unfinished_);
      unfinished_.clear();
    }
    bytes.remove_prefix(length + 1);
  }
  return !ended_;
}

void ParagraphStream::Finish() {
  unfinished_.clear();
  unfinished_.shrink_to_fit();
  if (!out_.empty()) sink_(out_);
  out_.clear();
}

void ParagraphStream::WriteParagraphs(std::string_view paragraphs) {
  const std::size_t start = out_.size();
  if (form_ == LineForm::kUtf8) {
    // Room for the text and a little growth at once, rather than grown
    // step by step as the conversion appends.
    if (out_.capacity() < start + paragraphs.size()) out_.reserve(start + paragraphs.size() + paragraphs.size() / 8);
    // A 0x06 is its own UTF-8 form, and no other byte's: after the
    // conversion each is a paragraph end, made a line end.
    leftOut_ += AppendUtf8(paragraphs, out_);
    MakeLineEnds(out_.data() + start, out_.data() + out_.size());
  } else {
    out_.reserve(start + paragraphs.size() * 2);
    for (std::size_t end = paragraphs.find(kParagraphEnd); end != std::string_view::npos;
         end = paragraphs.find(kParagraphEnd)) {
      out_.append(paragraphs.substr(0, end));
      out_ += "\r\n";
      paragraphs.remove_prefix(end + 1);
    }
  }
  HandOnBatch();
}

void ParagraphStream::HandOnBatch() {
  if (out_.size() < kBatchSize) return;
  sink_(out_);
  out_.clear();
}

void ParagraphStream::WriteLine(std::string_view paragraph) {
  if (form_ == LineForm::kUtf8) {
    leftOut_ += AppendUtf8(paragraph, out_);
    out_ += '\n';
  } else {
    out_.append(paragraph);
    out_ += "\r\n";
  }
  HandOnBatch();
}

}  // namespace gleantxt
