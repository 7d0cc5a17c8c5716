#include "format/ParagraphStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/EditorBytes.h"
#include "format/ParagraphRun.h"
#include "text/DosLineEnd.h"

namespace gleantxt {

namespace {

// Output is handed on in batches of about this size: large enough that a
// file of short lines costs few writes, small enough to stay in cache.
constexpr std::size_t kBatchSize = 65536;
constexpr std::size_t kEndWords = (kBatchSize + kSweepPast) / 64 + 1;

}  // namespace

ParagraphStream::ParagraphStream(LineForm form, Sink sink, const LineSteps& steps)
    : ParagraphStream(
          form, BatchSink([sink = std::move(sink)](std::string_view bytes, const ParagraphStream&) { sink(bytes); }),
          steps) {}

ParagraphStream::ParagraphStream(LineForm form, BatchSink sink, const LineSteps& steps)
    : maker_(form, kDosLineEnd, steps), sink_(std::move(sink)),
      outBuffer_(kBatchSize + kSweepPast),
      out_(static_cast<char*>(outBuffer_.get())),
      endsBuffer_(kEndWords * sizeof(std::uint64_t)),
      ends_(static_cast<std::uint64_t*>(endsBuffer_.get())) {}

bool ParagraphStream::Feed(std::string_view bytes) {
  if (ended_) return false;
  if (wholeUpTo_) {
    const std::uint64_t left = *wholeUpTo_ - std::min(fed_, *wholeUpTo_);
    if (bytes.size() >= left) {
      bytes = bytes.substr(0, static_cast<std::size_t>(left));
      ended_ = true;
    }
  }
  const std::size_t textEnd = TextEndIn(bytes.data(), bytes.size(), atParagraphStart_);
  if (textEnd < bytes.size()) {
    bytes = bytes.substr(0, textEnd);
    ended_ = textEnded_ = true;
  }
  fed_ += bytes.size();
  if (bytes.empty()) return !ended_;
  atParagraphStart_ = bytes.back() == kParagraphEnd;
  if (wholeUpTo_) {
    Convert(bytes);
    return !ended_;
  }
  // Without a known end, the bytes after the last paragraph end wait for
  // theirs.
  const std::size_t whole = PastLastParagraphEnd(bytes.data(), bytes.size());
  if (whole > 0) {
    if (!held_.empty()) Convert(held_);
    held_.clear();
    streaming_ = false;
    Convert(bytes.substr(0, whole));
    bytes.remove_prefix(whole);
  }
  if (streaming_) {
    Convert(bytes);
  } else if (held_.size() + bytes.size() <= kHeldAtMost) {
    held_.append(bytes);
  } else {
    Convert(held_);
    held_.clear();
    held_.shrink_to_fit();
    Convert(bytes);
    streaming_ = true;
  }
  return !ended_;
}

void ParagraphStream::Finish() {
  held_.clear();
  held_.shrink_to_fit();
  ended_ = true;
  HandOn(true);
}

void ParagraphStream::Convert(std::string_view bytes) {
  const std::size_t widest = maker_.Widest();
  while (!bytes.empty()) {
    const std::size_t fits = (kBatchSize - used_) / widest;
    if (fits == 0) {
      HandOn(false);
      continue;
    }
    const std::string_view part = bytes.substr(0, fits);
    // A spare holds the bits its last text left: cleared as far as this
    // text's output may reach, and no further, so that a short text
    // touches no more of them than it uses.
    const std::size_t reach = std::min(kEndWords, (used_ + part.size() * widest + kSweepPast) / 64 + 2);
    if (reach > cleared_) {
      std::fill(ends_ + cleared_, ends_ + reach, 0);
      cleared_ = reach;
    }
    const Expanded made = maker_.Make(part, out_ + used_, LineEndBits{ends_, used_});
    used_ += made.size;
    leftOut_ += made.leftOut;
    bytes.remove_prefix(part.size());
  }
}

void ParagraphStream::HandOn(bool all) {
  if (used_ == 0) return;
  // Up to the last line end, when the batch holds one and is not the last.
  std::size_t whole = used_;
  if (!all) {
    const std::size_t lines = WholeWithin(used_);
    if (lines > 0) whole = lines;
  }
  sink_(std::string_view(out_, whole), *this);
  const std::size_t rest = used_ - whole;
  std::fill_n(ends_, used_ / 64 + 1, 0);
  if (rest > 0) std::memmove(out_, out_ + whole, rest);
  used_ = rest;
}

std::size_t ParagraphStream::WholeWithin(std::size_t count) const {
  for (std::size_t word = (count + 63) / 64; word-- > 0;) {
    const std::size_t first = word * 64;
    std::uint64_t bits = ends_[word];
    if (count - first < 64) bits &= (std::uint64_t{1} << (count - first)) - 1;
    if (bits != 0) return first + 64 - static_cast<std::size_t>(std::countl_zero(bits));
  }
  return 0;
}

}  // namespace gleantxt
