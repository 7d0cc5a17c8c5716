// A conversion as a value: what Run gives back (the lines written, the bytes
// the UTF-8 form left out, the first failure with its code and word), and
// that a failure leaves the files open, their last output unwritten, until
// the caller has told it and closes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/Conversion.h"
#include "support/FakePlatform.h"
#include "support/ParagraphCases.h"

namespace gleantxt {
namespace {

const std::string kSource = "C:\\WORK\\IN.OPL";
const std::string kDestination = "C:\\WORK\\OUT.TXT";

ConversionRequest Request(LineForm form = LineForm::kAsStored) {
  return {Word{"IN.OPL", "in.opl"}, Word{"OUT.TXT", "out.txt"}, form};
}

TEST(ConversionOutcome, ASuccessCountsItsLinesAndClosesBothFiles) {
  FakePlatform fake;
  fake.AddFile(kSource, cases::TwoParagraphs("first", "second"));
  Conversion conversion(fake, Request(), std::vector<char>(kDefaultBufferSize, ' '));
  const ConversionOutcome outcome = conversion.Run();
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.lines, 2U);
  EXPECT_EQ(outcome.leftOut, 0U);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.FileBytes(kDestination), "first\r\nsecond\r\n");
}

TEST(ConversionOutcome, TheUtf8FormCountsWhatItLeftOut) {
  FakePlatform fake;
  // A picture and an undefined byte: neither has a character.
  fake.AddFile(kSource, cases::TwoParagraphs("a\x0E" "b", "\x81" "c"));
  const ConversionOutcome outcome =
      Convert(fake, Request(LineForm::kUtf8), std::vector<char>(kDefaultBufferSize, ' '));
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.lines, 2U);
  EXPECT_EQ(outcome.leftOut, 2U);
  EXPECT_EQ(fake.FileBytes(kDestination), "ab\nc\n");
}

TEST(ConversionOutcome, AFailureIsGivenBackWithItsWordAndLeavesTheFilesToTheCaller) {
  FakePlatform fake;
  fake.AddFile(kDestination, "old");
  // Two lines, then a paragraph longer than the 64-byte buffer.
  fake.AddFile(kSource, cases::Header() + "one\x06two\x06" + std::string(200, 'x') + "\x06\x01");
  Conversion conversion(fake, Request(), std::vector<char>(64, ' '));
  const ConversionOutcome outcome = conversion.Run();
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->code, code::kParagraphTooLong);
  EXPECT_EQ(outcome.lines, 2U);
  // Nothing has ended the process, and the files are still open: the
  // message comes first.
  EXPECT_GT(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.FileBytes(kDestination), "old");
  conversion.CloseAll();
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.FileBytes(kDestination), "one\r\ntwo\r\n");

  FakePlatform missing;
  const ConversionOutcome notFound = Convert(missing, Request(), std::vector<char>(64, ' '));
  ASSERT_TRUE(notFound.failure);
  EXPECT_EQ(notFound.failure->code, code::kFileNotFound);
  EXPECT_EQ(notFound.failure->subject, "IN.OPL");
  EXPECT_EQ(notFound.lines, 0U);
  EXPECT_FALSE(missing.HasFile(kDestination));
}

}  // namespace
}  // namespace gleantxt
