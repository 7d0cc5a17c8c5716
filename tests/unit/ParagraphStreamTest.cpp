// The text of a program cut into lines as it streams in, in pieces of any
// size, against the DOS form's conversion of the same file at the largest
// buffer, in both line forms, by the portable steps and the chosen ones,
// told where the whole paragraphs end or not; and paragraphs far longer than
// any buffer.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "format/EditorFormat.h"
#include "format/ParagraphStream.h"
#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/ProgramFiles.h"

namespace gleantxt {
namespace {

struct DosRun {
  int status;
  std::string text;
};

DosRun DosForm(const std::string& file, bool utf8) {
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\IN", file);
  fake.arguments = {"/B32767", "in", "out.txt"};
  if (utf8) fake.arguments.push_back("--utf8");
  const int status = RunProgram(fake);
  return {status, fake.FileBytes("C:\\WORK\\OUT.TXT")};
}

// Whether the stream is told where the whole paragraphs end, as a file's
// source tells it, or finds out as it goes, as a pipe's does.
enum class End { kTold, kFound };

// The file's text as the stream gives it, fed from where the header says it
// starts, in pieces cut at random.
std::string Streamed(const std::string& file, LineForm form, std::mt19937& random, End end = End::kFound,
                     const LineSteps& steps = ChosenSteps()) {
  // A short file's missing header bytes read as 0x00.
  std::string header = file.substr(0, kEditorHeaderSize);
  header.resize(kEditorHeaderSize, '\0');
  const std::optional<EditorText> text = FindEditorText(header);
  if (!text) {
    ADD_FAILURE() << "not a program file";
    return {};
  }
  std::string out;
  ParagraphStream stream(form, [&out](std::string_view bytes) { out += bytes; }, steps);
  std::string_view rest = std::string_view(file).substr(std::min(file.size(), static_cast<std::size_t>(text->position - 1)));
  if (end == End::kTold) {
    const std::size_t last = rest.rfind('\x06');
    stream.WholeUpTo(last == std::string_view::npos ? 0 : last + 1);
  }
  std::uniform_int_distribution<std::size_t> pieceSize(1, 3000);
  while (!rest.empty()) {
    const std::size_t size = std::min(rest.size(), pieceSize(random));
    if (!stream.Feed(rest.substr(0, size))) break;
    rest.remove_prefix(size);
  }
  stream.Finish();
  return out;
}

// Paragraphs of every byte but the paragraph end, now and then a long one,
// a 0x01 inside one, and a text that stops short of its 0x01 or goes on
// without one.
std::string RandomProgram(std::mt19937& random) {
  std::uniform_int_distribution<int> count(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> paragraphs(static_cast<std::size_t>(count(random)));
  for (std::string& paragraph : paragraphs) {
    const int chance = percent(random);
    const std::size_t length = chance < 3 ? 20000 + static_cast<std::size_t>(percent(random)) * 100
                                          : static_cast<std::size_t>(percent(random));
    for (std::size_t i = 0; i < length; ++i) {
      char c = static_cast<char>(byte(random));
      if (c == '\x06') c = 'x';
      paragraph += c;
    }
  }
  std::string text = programs::Text(paragraphs);
  const int ending = percent(random);
  if (ending < 10) return programs::File(text, "unfinished");
  if (ending < 20) return programs::File(text, "");
  return programs::File(text);
}

TEST(ParagraphStreamTest, GivesTheDosFormsTextWhereverItsParagraphsFit) {
  std::mt19937 random(19);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string file = RandomProgram(random);
    for (const bool utf8 : {false, true}) {
      const DosRun dos = DosForm(file, utf8);
      ASSERT_EQ(dos.status, 0) << "round " << round;
      const LineForm form = utf8 ? LineForm::kUtf8 : LineForm::kAsStored;
      for (const LineSteps* steps : {&PortableSteps(), &ChosenSteps()}) {
        for (const End end : {End::kTold, End::kFound}) {
          EXPECT_EQ(Streamed(file, form, random, end, *steps), dos.text)
              << "round " << round << ", " << steps->name << (end == End::kTold ? ", end told" : ", end found");
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 2400);
}

// An unfinished paragraph longer than the stream holds: with the end told,
// none of it is written; found as it goes, it is taken for a paragraph that
// ends, and streams once it outgrows the hold.
TEST(ParagraphStreamTest, AnUnfinishedParagraphIsHeldOnlyUpToItsBound) {
  const std::string unfinished(ParagraphStream::kHeldAtMost + 10, 'U');
  const std::string file = programs::File(programs::Text({"PROC main:"}) + unfinished, "");
  std::mt19937 random(3);
  EXPECT_EQ(Streamed(file, LineForm::kUtf8, random, End::kTold), "PROC main:\n");
  EXPECT_EQ(Streamed(file, LineForm::kUtf8, random, End::kFound), "PROC main:\n" + unfinished);
  const std::string held(ParagraphStream::kHeldAtMost, 'U');
  EXPECT_EQ(Streamed(programs::File(programs::Text({"PROC main:"}) + held, ""), LineForm::kUtf8, random, End::kFound),
            "PROC main:\n");
}

// Every batch but the last ends with a line, unless one line is longer than
// a batch.
TEST(ParagraphStreamTest, HandsOnBatchesOfWholeLines) {
  for (const std::size_t length : {std::size_t{10}, std::size_t{1000}, std::size_t{70000}}) {
    std::vector<std::string> batches;
    ParagraphStream stream(LineForm::kAsStored, [&batches](std::string_view bytes) { batches.emplace_back(bytes); });
    const std::string line(length, 'x');
    // Enough lines for a few batches.
    const std::size_t count = 300000 / length + 3;
    for (std::size_t i = 0; i < count; ++i) stream.Feed(line + '\x06');
    stream.Finish();
    ASSERT_GT(batches.size(), 1U);
    std::string all;
    for (std::size_t i = 0; i < batches.size(); ++i) {
      all += batches[i];
      if (length < 65536) {
        EXPECT_EQ(batches[i].substr(batches[i].size() - 2), "\r\n") << length << ", batch " << i;
      }
    }
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) expected += line + "\r\n";
    EXPECT_TRUE(all == expected) << length;
  }
}

// Where a batch's lines end, for any first part of it, is where paragraphs
// end: not at a stored 0x0A (kept by the DOS bytes) nor at the 0x07 that
// UTF-8 writes as LF.
TEST(ParagraphStreamTest, TellsWhereTheLinesOfAnyPartOfABatchEnd) {
  struct Form {
    LineForm form;
    char breakByte;
    std::string_view lineEnd;
  };
  for (const Form& f : {Form{LineForm::kAsStored, '\x0A', "\r\n"}, Form{LineForm::kUtf8, '\x07', "\n"}}) {
    std::string text;
    std::vector<std::size_t> ends;  // of the output, past each line end
    std::size_t out = 0;
    // Lengths of every remainder by 64, so that line ends fall on each bit
    // of a word and on the words' edges.
    for (std::size_t length = 0; length < 200; ++length) {
      // Built by append: MinGW's g++ 12 misreads the concatenation in an
      // optimised build as an overflowing copy.
      std::string paragraph(1, f.breakByte);
      paragraph.append(length, 'p');
      paragraph.push_back(f.breakByte);
      text.append(paragraph);
      text.push_back('\x06');
      out += paragraph.size() + f.lineEnd.size();
      ends.push_back(out);
    }
    std::size_t batches = 0;
    ParagraphStream stream(f.form, [&](std::string_view batch, const ParagraphStream& told) {
      ++batches;
      ASSERT_EQ(batch.size(), out) << "one batch";
      std::size_t expected = 0;
      std::size_t next = 0;
      for (std::size_t count = 0; count <= batch.size(); ++count) {
        if (next < ends.size() && ends[next] == count) expected = ends[next++];
        ASSERT_EQ(told.WholeWithin(count), expected) << "the first " << count << " bytes";
      }
    });
    stream.Feed(text);
    stream.Finish();
    EXPECT_EQ(batches, 1U);
  }
}

// A stream takes the buffers the stream before it on the thread left,
// line-end bits and all: a text with no line end until its last byte is
// told none before it, after a text that ended a line every few bytes and
// was never finished.
TEST(ParagraphStreamTest, TellsNoLineEndThatTheTextBeforeItLeft) {
  for (const LineForm form : {LineForm::kAsStored, LineForm::kUtf8}) {
    {
      std::string shortLines;
      for (int i = 0; i < 4000; ++i) shortLines.append("ab\x06");
      ParagraphStream before(form, [](std::string_view, const ParagraphStream&) {});
      before.Feed(shortLines);
    }
    const std::string oneLine = std::string(20000, 'L').append("\x06");
    std::size_t told = 0;
    ParagraphStream stream(form, [&](std::string_view batch, const ParagraphStream& lines) {
      for (std::size_t count = 0; count < batch.size(); count += 7) ASSERT_EQ(lines.WholeWithin(count), 0U) << count;
      told = lines.WholeWithin(batch.size());
    });
    stream.Feed(oneLine);
    stream.Finish();
    EXPECT_EQ(told, form == LineForm::kUtf8 ? 20001U : 20002U);
  }
}

TEST(ParagraphStreamTest, ConvertsAParagraphLongerThanAnyBuffer) {
  const std::string longLine(100000, 'L');
  const std::string file = programs::Program({"PROC main:", longLine, "ENDP"});
  EXPECT_EQ(DosForm(file, false).status, 79) << "the DOS form cannot hold it";
  std::mt19937 random(7);
  EXPECT_EQ(Streamed(file, LineForm::kAsStored, random), "PROC main:\r\n" + longLine + "\r\nENDP\r\n");
  EXPECT_EQ(Streamed(file, LineForm::kUtf8, random), "PROC main:\n" + longLine + "\nENDP\n");
}

TEST(ParagraphStreamTest, StopsAtTheTextEndAndDropsAnUnfinishedParagraph) {
  struct Case {
    const char* name;
    std::string text;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"TextEndWhereAParagraphBegins", std::string("a\x06\x01" "b\x06", 5), "a\n"},
      {"TextEndInsideAParagraphIsAByteOfIt", std::string("a\x01" "b\x06", 4), "a\x01" "b\n"},
      {"UnfinishedParagraphAtTheEnd", std::string("a\x06" "bc", 4), "a\n"},
      {"EmptyParagraphs", std::string("\x06\x06", 2), "\n\n"},
  };
  for (const Case& c : cases) {
    // One byte at a time: every boundary falls between two pieces.
    std::string out;
    ParagraphStream stream(LineForm::kUtf8, [&out](std::string_view bytes) { out += bytes; });
    for (char byte : c.text) {
      if (!stream.Feed(std::string_view(&byte, 1))) break;
    }
    stream.Finish();
    EXPECT_EQ(out, c.lines) << c.name;
  }
}

TEST(ParagraphStreamTest, CountsTheBytesLeftOutOfTheUtf8Text) {
  std::string out;
  ParagraphStream stream(LineForm::kUtf8, [&out](std::string_view bytes) { out += bytes; });
  stream.Feed(std::string("a\x0E" "b\x81\x06", 5));
  stream.Finish();
  EXPECT_EQ(out, "ab\n");
  EXPECT_EQ(stream.LeftOut(), 2u);
}

}  // namespace
}  // namespace gleantxt
