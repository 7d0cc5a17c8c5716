/*
 * Mixes a per-process count into the caller's entropy, scrambles the result and spells it in base
 * 36 after a fixed prefix.
 */
#include "platform/ReplacementName.h"

#include <atomic>
#include <string_view>

namespace gleantxt {

std::string ReplacementMark(std::uint64_t entropy) {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t mix = entropy ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  // A finaliser of SplitMix64: neighbouring counts give unrelated letters.
  mix ^= mix >> 31;
  mix *= 0xBF58476D1CE4E5B9ULL;
  mix ^= mix >> 29;
  constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string mark = ".gleantxt-";
  // The prefix has 10 characters, so the loop adds six to reach 16.
  while (mark.size() < kReplacementMarkLength) {
    mark += kDigits[mix % kDigits.size()];
    mix /= kDigits.size();
  }
  return mark;
}

}  // namespace gleantxt
