#include "format/WholeLines.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace gleantxt {

bool WholeLines::Reserve(std::size_t span) {
  words_ = span / 64 + 1;
  bits_.reset(new (std::nothrow) std::uint64_t[words_]());
  if (!bits_) words_ = 0;
  base_ = 0;
  written_ = 0;
  return bits_ != nullptr;
}

bool WholeLines::Widen(std::size_t span) {
  const std::size_t words = span / 64 + 1;
  if (words <= words_) return true;
  std::unique_ptr<std::uint64_t[]> wider(new (std::nothrow) std::uint64_t[words]());
  if (!wider) return false;
  std::copy(bits_.get(), bits_.get() + words_, wider.get());
  bits_ = std::move(wider);
  words_ = words;
  return true;
}

std::int64_t WholeLines::LastBitBelow(std::size_t count) const {
  count = std::min(count, words_ * 64);
  for (std::size_t word = (count + 63) / 64; word-- > 0;) {
    std::uint64_t bits = bits_[word];
    // Only the bits below count.
    const std::size_t first = word * 64;
    if (count - first < 64) bits &= (std::uint64_t{1} << (count - first)) - 1;
    if (bits != 0) return static_cast<std::int64_t>(first + 63 - static_cast<std::size_t>(std::countl_zero(bits)));
  }
  return -1;
}

void WholeLines::WrittenOut(std::int64_t total, std::int64_t end) {
  if (total <= base_) return;
  const auto shift = static_cast<std::size_t>(total - base_);
  if (const std::int64_t bit = LastBitBelow(shift); bit >= 0) written_ = base_ + bit + 1;
  // The bits of what is still to be written move down to its start. Only the
  // words before end can hold any; past them every word is clear, and stays
  // so.
  std::size_t used = words_;
  if (end - base_ < static_cast<std::int64_t>(words_ * 64)) {
    used = std::min(words_, static_cast<std::size_t>(std::max<std::int64_t>(end - base_, 0) + 63) / 64);
  }
  const std::size_t words = shift / 64;
  const std::size_t bits = shift % 64;
  // Most of a hand-on is written out: few words move, the rest are cleared.
  const std::size_t moving = used > words ? used - words : 0;
  for (std::size_t i = 0; i < moving; ++i) {
    const std::size_t from = i + words;
    std::uint64_t moved = bits_[from] >> bits;
    if (bits != 0 && from + 1 < used) moved |= bits_[from + 1] << (64 - bits);
    bits_[i] = moved;
  }
  std::fill(bits_.get() + moving, bits_.get() + used, std::uint64_t{0});
  base_ = total;
}

std::int64_t WholeLines::LastEndWithin(std::int64_t total) const {
  if (total > base_) {
    if (const std::int64_t bit = LastBitBelow(static_cast<std::size_t>(total - base_)); bit >= 0) return base_ + bit + 1;
  }
  return std::min(written_, total);
}

}  // namespace gleantxt
