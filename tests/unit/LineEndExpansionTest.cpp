// A block's paragraphs made lines in one sweep give what a line-by-line copy
// gives: the same bytes, the same count of lines and bytes left out, and the
// same line-end bits, whatever bits the words held before, wherever the
// paragraph ends fall among the sixteen- and sixty-four-byte steps, for a
// piece that stops inside a paragraph too, and without reading a byte past
// the run or writing more than 16 past the output. Each holds for the
// portable steps and for the steps this build and processor choose, so that
// the portable ones are held to the model on every machine.

#include "format/LineEndExpansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/ParagraphRun.h"
#include "format/Simd.h"
#include "format/Utf8Text.h"

namespace gleantxt {
namespace {

constexpr char kEnd = '\x06';
constexpr char kUntouched = '\x5A';

struct Lines {
  std::string bytes;
  std::vector<std::size_t> ends;  // the offset of each line end's last byte
  std::size_t leftOut = 0;
};

// Paragraph by paragraph, as a line is written on its own; the bytes after
// the last paragraph end go out as they are, the start of a line.
Lines Model(const std::string& run, const std::string& lineEnd, bool utf8) {
  Lines lines;
  // Byte by byte from the table.
  const auto put = [&](const std::string& bytes) {
    for (const char byte : bytes) {
      const Utf8Form& form = Utf8FormOf(static_cast<unsigned char>(byte));
      if (!utf8) {
        lines.bytes += byte;
      } else if (form.size == 0) {
        ++lines.leftOut;
      } else {
        lines.bytes += form.View();
      }
    }
  };
  std::size_t from = 0;
  for (std::size_t end = run.find(kEnd); end != std::string::npos; end = run.find(kEnd, from)) {
    put(run.substr(from, end - from));
    lines.bytes += lineEnd;
    lines.ends.push_back(lines.bytes.size() - 1);
    from = end + 1;
  }
  put(run.substr(from));
  return lines;
}

// Paragraphs of the given lengths, their bytes drawn from those given in
// turn.
std::string Paragraphs(const std::vector<std::size_t>& lengths, const std::string& bytes) {
  std::string run;
  std::size_t next = 0;
  for (const std::size_t length : lengths) {
    for (std::size_t i = 0; i < length; ++i) run += bytes[next++ % bytes.size()];
    run += kEnd;
  }
  return run;
}

// Runs whose ends fall everywhere among the steps of the sweep.
std::vector<std::string> Runs(const std::string& bytes) {
  std::vector<std::string> runs;
  // One line of each length around the steps, alone and after a short one.
  for (std::size_t length = 0; length <= 200; ++length) {
    runs.push_back(Paragraphs({length}, bytes));
    runs.push_back(Paragraphs({3, length}, bytes));
  }
  // Short lines, of one length and of many, and empty ones.
  for (std::size_t length = 0; length <= 20; ++length) runs.push_back(Paragraphs(std::vector<std::size_t>(40, length), bytes));
  std::vector<std::size_t> mixed;
  for (std::size_t i = 0; i < 300; ++i) mixed.push_back((i * 37) % 23 + (i % 11 == 0 ? 70 : 0));
  runs.push_back(Paragraphs(mixed, bytes));
  // A paragraph end at each place of a 64-byte step, then a long line.
  for (std::size_t at = 0; at < 64; ++at) runs.push_back(Paragraphs({at, 63 - at + 64, 130}, bytes));
  // Pieces that stop inside a paragraph, short and long, after whole ones
  // or alone.
  for (std::size_t length : {1, 15, 16, 17, 63, 64, 65, 100, 200}) {
    runs.push_back(Paragraphs({}, bytes) + std::string(length, bytes[length % bytes.size()]));
    runs.push_back(Paragraphs({5, 70}, bytes) + std::string(length, bytes[length % bytes.size()]));
  }
  return runs;
}

struct Form {
  const char* name;
  std::string lineEnd;
  bool utf8;
};

// Expands run with its bits from the bit first on, every bit below it set,
// and checks everything against the model.
void Check(const LineSteps& steps, const std::string& run, const Form& form, std::size_t first) {
  // The run alone in its memory: a read past it is a fault the sanitizers
  // catch.
  const std::unique_ptr<char[]> in(new char[run.size()]);
  std::copy(run.begin(), run.end(), in.get());
  const Lines expected = Model(run, form.lineEnd, form.utf8);
  std::vector<char> out(run.size() * 3 + kSweepPast, kUntouched);
  std::vector<std::uint64_t> words((first + out.size()) / 64 + 1, 0);
  for (std::size_t bit = 0; bit < first; ++bit) words[bit / 64] |= std::uint64_t{1} << (bit % 64);
  const LineEndBits bits{words.data(), first};
  const std::string_view paragraphs(in.get(), run.size());
  const LineMaker maker(form.utf8 ? LineForm::kUtf8 : LineForm::kAsStored, form.lineEnd, steps);
  const Expanded expanded = maker.Make(paragraphs, out.data(), bits);
  const std::string where = std::string(steps.name) + ", " + form.name + ", run of " + std::to_string(run.size()) +
                            ", bits from " + std::to_string(first);
  ASSERT_EQ(std::string(out.data(), expanded.size), expected.bytes) << where;
  EXPECT_EQ(expanded.lines, expected.ends.size()) << where;
  EXPECT_EQ(expanded.leftOut, expected.leftOut) << where;
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expanded.size + kSweepPast), out.end(),
                          [](char byte) { return byte == kUntouched; }))
      << where;
  std::vector<std::uint64_t> expectedWords(words.size(), 0);
  for (std::size_t bit = 0; bit < first; ++bit) expectedWords[bit / 64] |= std::uint64_t{1} << (bit % 64);
  for (const std::size_t at : expected.ends) expectedWords[(first + at) / 64] |= std::uint64_t{1} << ((first + at) % 64);
  EXPECT_EQ(words, expectedWords) << where;
}

const Form kForms[] = {{"CR LF", "\r\n", false}, {"CR", "\r", false}, {"UTF-8", "\n", true}};

class LineEndExpansionTest : public testing::TestWithParam<const LineSteps*> {};

TEST_P(LineEndExpansionTest, GivesWhatLineByLineGivesWhereverTheEndsFall) {
  // Plain bytes, and line-end bytes among them, which are not line ends.
  const std::string bytes = "abcdefghijklmnopqrstuvwxyz0123456789\r\n\x1A";
  for (const Form& form : kForms) {
    for (const std::string& run : Runs(bytes)) {
      for (const std::size_t first : {0, 1, 37, 63}) Check(*GetParam(), run, form, first);
    }
  }
}

TEST_P(LineEndExpansionTest, Utf8LooksUpEveryByteThatChangesWhereverItFalls) {
  // Every byte but the paragraph end, and bytes that change alone among
  // plain ones at each place of a sixteen-byte step.
  std::string every;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != kEnd) every += static_cast<char>(byte);
  }
  for (const std::string& run : Runs(every)) Check(*GetParam(), run, kForms[2], 5);
  for (const char changed : {'\x07', '\x0E', '\x10', '\x80', '\x81', '\xE9', '\xFF'}) {
    for (std::size_t at = 0; at < 48; ++at) {
      std::string run(at, 'x');
      run += changed;
      run += std::string(47 - at, 'y') + kEnd;
      Check(*GetParam(), run, kForms[2], 0);
      Check(*GetParam(), run + run, kForms[2], 60);
    }
  }
}

// Where the whole paragraphs from a place end, paragraph by paragraph: a
// paragraph that begins with 0x01 ends the text, and one without its 0x06
// is not whole.
std::size_t ModelRunEnd(const std::string& block, std::size_t from) {
  std::size_t at = from;
  while (at < block.size() && block[at] != '\x01') {
    const std::size_t end = block.find(kEnd, at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return at;
}

TEST_P(LineEndExpansionTest, RunsEndWhereParagraphByParagraphEnds) {
  std::vector<std::string> blocks;
  for (std::size_t size = 0; size <= 150; ++size) {
    for (std::size_t phase = 0; phase < 5; ++phase) {
      std::string block(size, 'x');
      for (std::size_t at = phase; at < size; at += phase + 2) block[at] = kEnd;
      blocks.push_back(block);
      // A text end at a paragraph's start, one inside a paragraph, and one
      // at each.
      if (size > 20) {
        std::string ended = block;
        ended[size / 2] = '\x01';
        blocks.push_back(ended);
        ended[size / 2 - 1] = kEnd;
        blocks.push_back(ended);
        ended[size - 1] = '\x01';
        blocks.push_back(ended);
      }
    }
  }
  for (const std::string& block : blocks) {
    for (std::size_t from = 0; from <= block.size(); ++from) {
      ASSERT_EQ(ParagraphRunEnd(block.data(), block.size(), from, *GetParam()), ModelRunEnd(block, from))
          << "block of " << block.size() << ", from " << from;
    }
  }
}

// Every x86-64 processor has SSE2, so a build with vector steps picks one;
// a build without them, or for a processor they are not written for, picks
// the portable ones: what the tests of such a build hold is what it runs.
TEST(LineStepsTest, TheBuildChoosesItsStepsOnce) {
  const LineSteps& chosen = ChosenSteps();
  EXPECT_EQ(&ChosenSteps(), &chosen);
#if defined(GLEANTXT_SSE2)
  EXPECT_STRNE(chosen.name, PortableSteps().name);
#else
  EXPECT_EQ(&chosen, &PortableSteps());
#endif
}

INSTANTIATE_TEST_SUITE_P(Steps, LineEndExpansionTest, testing::Values(&PortableSteps(), &ChosenSteps()),
                         [](const testing::TestParamInfo<const LineSteps*>& info) {
                           return std::string(info.index == 0 ? "Portable" : "Chosen");
                         });

}  // namespace
}  // namespace gleantxt
