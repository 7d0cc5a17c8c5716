#include "convert/ParagraphStream.h"

#include <cstring>

#include "convert/Utf8Text.h"

namespace gleantxt {

namespace {

constexpr char kParagraphEnd = '\x06';
constexpr char kTextEnd = '\x01';
// Output is handed on in batches of about this size: large enough that a
// file of short lines costs few writes, small enough to stay in cache.
constexpr std::size_t kBatchSize = 65536;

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
    // A 0x06 is its own UTF-8 form, and no other byte's: after the
    // conversion each is a paragraph end, made a line end.
    leftOut_ += AppendUtf8(paragraphs, out_);
    char* const end = out_.data() + out_.size();
    for (char* at = out_.data() + start;; ++at) {
      at = static_cast<char*>(std::memchr(at, kParagraphEnd, static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      *at = '\n';
    }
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
