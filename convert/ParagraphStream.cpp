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

void ParagraphStream::WriteLine(std::string_view paragraph) {
  if (form_ == LineForm::kUtf8) {
    leftOut_ += AppendUtf8(paragraph, out_);
    out_ += '\n';
  } else {
    out_.append(paragraph);
    out_ += "\r\n";
  }
  if (out_.size() >= kBatchSize) {
    sink_(out_);
    out_.clear();
  }
}

}  // namespace gleantxt
