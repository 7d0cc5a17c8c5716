// Where the complete lines of a destination end: the answers of a plain
// list of line ends, with less kept.

#include "format/WholeLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace gleantxt {
namespace {

// Line ends noted across several stretches written out, of sizes that do
// and do not fall on the 64 bytes one word of bits stands for; every
// question about the bytes on the disk answered as a plain list of the line
// ends would answer it.
TEST(WholeLinesTest, AnswersAsTheListOfLineEndsWould) {
  for (const std::int64_t stretch : {1, 63, 64, 65, 512, 700}) {
    WholeLines lines;
    ASSERT_TRUE(lines.Reserve(1024));
    std::vector<std::int64_t> ends;
    std::int64_t written = 0;
    std::int64_t output = 0;
    std::int64_t length = 0;
    for (int round = 0; round < 6; ++round) {
      // Lines of 1 to 7 bytes past the stretch, the last one across its end.
      while (output < written + stretch) {
        length = length % 7 + 1;
        output += length;
        lines.LineEnded(output);
        ends.push_back(output);
      }
      for (std::int64_t onDisk = written; onDisk <= output + 1; ++onDisk) {
        std::int64_t expected = 0;
        for (const std::int64_t end : ends) {
          if (end <= onDisk) expected = end;
        }
        ASSERT_EQ(lines.LastEndWithin(onDisk), expected) << "stretch " << stretch << ", on disk " << onDisk;
      }
      written += stretch;
      lines.WrittenOut(written);
    }
  }
}

TEST(WholeLinesTest, NoLineEndedIsNoWholeLine) {
  WholeLines lines;
  ASSERT_TRUE(lines.Reserve(512));
  EXPECT_EQ(lines.LastEndWithin(300), 0);
  lines.WrittenOut(512);
  EXPECT_EQ(lines.LastEndWithin(600), 0);
}

}  // namespace
}  // namespace gleantxt
