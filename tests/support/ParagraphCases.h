#pragma once
// Small sources and what gleantxt makes of them, shared by the unit tests (on
// the in-memory platform) and the end-to-end tests (on the real program), so
// that both hold the same cases.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/ConsoleTexts.h"

namespace gleantxt::cases {

// The first 38 bytes of a source, which are never converted: 'H' bytes, with
// a 0x00 at the 1-based position zeroAt when it is not 0.
inline std::string Header(std::size_t zeroAt = 0) {
  std::string header(38, 'H');
  if (zeroAt != 0) header[zeroAt - 1] = '\0';
  return header;
}

inline std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A program of two paragraphs for the tests that are about names: the
// header, the paragraphs, the end mark, and filler past the default
// 1024-byte buffer (no 0x00 anywhere, so nothing is skipped).
inline std::string TwoParagraphs(const std::string& first, const std::string& second) {
  std::string bytes = Header() + first + '\x06' + second + '\x06' + '\x01';
  bytes.append(2048 - bytes.size(), 'P');
  return bytes;
}

struct ConversionCase {
  const char* name;
  std::string source;
  std::optional<int> bufferSize;  // nothing: no /B switch
  std::string destination;        // its exact bytes
  bool tooLong = false;           // the console shows the paragraph-too-long message
};

inline void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

// A source read in blocks of any size gives the same lines, and none when it
// is shorter than the block. In the first, the 0x00 at position 4 skips four
// bytes, so the paragraphs begin at 43, and bytes follow the end mark; the
// second has no 0x00 before its text.
inline const std::string kLeadSkipSource = std::string("ABC") + '\0' + std::string(34, 'H') +
                                          "wxyzabc\x06\x06" "de\x06\x01" "tail";
inline const std::string kNoSkipSource = std::string(38, 'H') + "ab\x06" "cdefg\x06\x01";
inline const std::string kLeadSkipLines = "abc\r\n\r\nde\r\n";

inline std::vector<ConversionCase> BlockSizeCases() {
  return {
      {"LeadSkipInBlocksOf16", kLeadSkipSource, 16, kLeadSkipLines},
      {"LeadSkipInBlocksOf8", kLeadSkipSource, 8, kLeadSkipLines},
      {"LeadSkipInOneBlockOf55", kLeadSkipSource, 55, kLeadSkipLines},
      {"LeadSkipShorterThanTheDefaultBuffer", kLeadSkipSource, std::nullopt, ""},
      {"NoSkipInBlocksOf8", kNoSkipSource, 8, "ab\r\ncdefg\r\n"},
  };
}

inline std::vector<ConversionCase> EdgeCases() {
  using namespace std::string_literals;
  return {
      {"EmptySource", "", std::nullopt, ""},
      {"ShorterThanTheBuffer", Header() + "ab\x06\x01", 64, ""},
      {"ExactlyTheBufferSize", Header() + "ab\x06" "cd", 43, "ab\r\n"},
      {"BufferSizeButShorterThanTheHeader", std::string(30, '\x06'), 16, ""},
      {"NoZeroInTheLeadBlock", Header() + "ab\x06\x01" "xx", 8, "ab\r\n"},
      {"LeadOffsetSkipsItsBytes", Header(4) + "skip" "ab\x06\x01", 16, "ab\r\n"},
      {"LeadZeroAtTheLastIndex", Header(8) + "SKIPSKIP" "ab\x06\x01", 8, "ab\r\n"},
      {"ZeroBeyondTheLeadBlock", Header(20) + "ab\x06\x01", 8, "ab\r\n"},
      {"EmptyParagraphs", Header() + "\x06\x06" "a\x06\x01", 16, "\r\n\r\na\r\n"},
      {"ParagraphEndAtTheLastIndex", Header() + "abcdefg\x06" "hi\x06\x01", 8, "abcdefg\r\nhi\r\n"},
      {"ParagraphEndAtTheLastIndexOfTheLargestBuffer", Header() + std::string(32766, 'x') + "\x06y\x06\x01", 32767,
       std::string(32766, 'x') + "\r\ny\r\n"},
      {"ParagraphCrossesABlockBoundary", Header() + "abcde\x06" "fghij\x06\x01", 8, "abcde\r\nfghij\r\n"},
      {"LongParagraphCrossesABlockBoundary", Header() + "ab\x06" + std::string(1021, 'p') + "\x06" "cd\x06\x01",
       std::nullopt, "ab\r\n" + std::string(1021, 'p') + "\r\ncd\r\n"},
      {"TextEndInsideAParagraph", Header() + "a\x01" "b\x06\x01", 16, "a\x01" "b\r\n"},
      {"TextEndFirst", Header() + "\x01" "ab\x06" "cd\x06", 16, ""},
      {"ControlBytesInAParagraph", Header() + "a\0\r\n\x1a\xff" "b\x06\r\n\x06\x01"s, 16,
       "a\0\r\n\x1a\xff" "b\r\n\r\n\r\n"s},
      {"UnfinishedTailDropped", Header() + "ab\x06" "cd", 16, "ab\r\n"},
      {"ShortLastBlockKeepsNothingOfTheBlockBefore", Header() + "abcdefg\x06" "hi", 8, "abcdefg\r\n"},
  };
}

// Sources on which the pass loop would make no progress. The run ends, with
// exactly the lines before that point, and says so only when text is lost.
inline std::vector<ConversionCase> StallCases() {
  const std::string trailer = Repeat("t\x06", 50);
  return {
      {"TextEndWithALongTrailer", Header() + "ab\x06\x01" + trailer, 8, "ab\r\n"},
      {"TextEndFirstWithALongTrailer", Header() + "\x01" + trailer, 8, ""},
      {"ParagraphOfTheBufferSize", Header() + "ab\x06" "12345678\x06" "cd\x06\x01", 8, "ab\r\n", true},
      {"ParagraphEndFarBeyondTheBlock", Header() + "ab\x06" + std::string(40000, 'z') + "\x06\x01", std::nullopt,
       "ab\r\n", true},
      {"TextEndByteInsideALongParagraph", Header() + "ab\x06" "zzzzzzzzzz\x01" "t\x06", 8, "ab\r\n", true},
      {"LongUnfinishedTail", Header() + "ab\x06" + std::string(50, 'z'), 8, "ab\r\n"},
      {"LongUnfinishedTailHoldingTextEndBytes", Header() + "ab\x06" + Repeat("zz\x01", 20), 8, "ab\r\n"},
      {"BufferZero", Header() + "ab\x06\x01", 0, "", true},
      {"BufferZeroTextEndFirst", Header() + "\x01" "t\x06", 0, ""},
      {"BufferZeroEmptySource", "", 0, ""},
  };
}

}  // namespace gleantxt::cases
