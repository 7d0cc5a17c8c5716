// The names earlier windows took, added a window at a time and looked up
// between: every key added before a look is found, whatever the order of
// the windows' keys, and no other.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/TakenNames.h"

namespace gleantxt {
namespace {

TEST(TakenNamesTest, FindsEveryKeyOfEveryEarlierWindowAndNoOther) {
  // Each window's keys out of order, each window's falling between and
  // around the earlier ones', so that a merge that kept the batches apart
  // or unsorted would lose some.
  const std::vector<std::vector<std::uint64_t>> windows = {
      {50, 10, 30}, {5, 60, 20, 40}, {35, 1, ~std::uint64_t{0}}, {25}};
  TakenNames taken;
  std::vector<std::uint64_t> added;
  for (const std::vector<std::uint64_t>& window : windows) {
    for (const std::uint64_t key : window) {
      taken.Add(key);
      added.push_back(key);
    }
    for (const std::uint64_t key : added) EXPECT_TRUE(taken.Contains(key)) << key;
    for (const std::uint64_t key : {std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{45}, std::uint64_t{61}}) {
      EXPECT_FALSE(taken.Contains(key)) << key;
    }
  }
}

}  // namespace
}  // namespace gleantxt
