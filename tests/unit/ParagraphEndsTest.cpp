// The paragraph ends of a block found 64 bytes at a time are those a
// plain search finds.

#include "convert/ParagraphEnds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gleantxt {
namespace {

// The ends found 64 bytes at a time are the ones a search from each
// place finds: in blocks of every size up to several chunks and a tail, with
// 0x06 in every third or every 70th place and at the end, asked from every
// place in order, as the scanner asks.
TEST(ParagraphEndsTest, FindsWhatASearchFromEachPlaceFinds) {
  for (std::size_t size = 0; size <= 150; ++size) {
    for (std::size_t phase = 0; phase < 6; ++phase) {
      std::string block(size, 'x');
      const std::size_t step = phase < 3 ? 3 : 70;
      for (std::size_t at = phase; at < size; at += step) block[at] = '\x06';
      if (size > 0) block[size - 1] = '\x06';
      ParagraphEnds ends(block.data(), block.size());
      for (std::size_t from = 0; from <= size; ++from) {
        const void* found = from < size ? std::memchr(block.data() + from, '\x06', size - from) : nullptr;
        const std::size_t expected = found ? static_cast<std::size_t>(static_cast<const char*>(found) - block.data()) : size;
        ASSERT_EQ(ends.Next(from), expected) << "size " << size << ", phase " << phase << ", from " << from;
      }
    }
  }
}

TEST(ParagraphEndsTest, ABlockWithoutAnEndHasNone) {
  const std::string block(40, '\x05');
  ParagraphEnds ends(block.data(), block.size());
  EXPECT_EQ(ends.Next(0), 40U);
  EXPECT_EQ(ends.Next(40), 40U);
}

}  // namespace
}  // namespace gleantxt
