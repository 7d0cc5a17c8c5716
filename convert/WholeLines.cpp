/*
 * Keeps the line ends still pending in ascending order, so a binary search splits them at a byte
 * total.
 */
#include "convert/WholeLines.h"

#include <algorithm>

namespace gleantxt {

void WholeLines::WrittenOut(std::int64_t total) {
  // An end equal to total counts as written: 10, 20, 30 with total 20 leave only 30.
  const auto past = std::upper_bound(pending_.begin(), pending_.end(), total);
  if (past != pending_.begin()) written_ = *(past - 1);
  pending_.erase(pending_.begin(), past);
}

std::int64_t WholeLines::LastEndWithin(std::int64_t total) const {
  const auto past = std::upper_bound(pending_.begin(), pending_.end(), total);
  if (past != pending_.begin()) return *(past - 1);
  return std::min(written_, total);
}

}  // namespace gleantxt
