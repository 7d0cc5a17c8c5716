// A text back to the editor's paragraphs, and the program file around them:
// the inverse of the conversion, checked case by case, against the real
// programs, and over random programs there and back.

#include "format/TextParagraphs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "format/EditorFormat.h"
#include "format/ParagraphStream.h"
#include "format/ProgramFile.h"
#include "support/Samples.h"

namespace gleantxt {
namespace {

struct BackCase {
  const char* name;
  LineForm form;
  std::string text;
  std::string paragraphs;
};

void PrintTo(const BackCase& c, std::ostream* out) { *out << c.name; }

class TextParagraphsTest : public testing::TestWithParam<BackCase> {};

TEST_P(TextParagraphsTest, GivesTheParagraphs) {
  const BackCase& c = GetParam();
  std::string out = "kept";
  EXPECT_EQ(AppendParagraphs(c.text, c.form, out), std::nullopt);
  EXPECT_EQ(out, "kept" + c.paragraphs);
}

constexpr LineForm kDos = LineForm::kAsStored;
constexpr LineForm kUtf8 = LineForm::kUtf8;

INSTANTIATE_TEST_SUITE_P(
    Texts, TextParagraphsTest,
    testing::Values(
        BackCase{"DosEmpty", kDos, "", ""},
        BackCase{"DosLines", kDos, "PROC a:\r\n\tPRINT 1\r\nENDP\r\n\r\n", "PROC a:\x06\tPRINT 1\x06" "ENDP\x06\x06"},
        BackCase{"DosLastLineWithoutEnd", kDos, "a\r\nb", "a\x06" "b\x06"},
        // Only CR LF ends a line; every other byte is the Psion's own.
        BackCase{"DosKeepsEveryOtherByte", kDos, std::string("\n\r\x10\xE9\x93\x00\x1A\r\r\n", 10),
                 std::string("\n\r\x10\xE9\x93\x00\x1A\r\x06", 9)},
        BackCase{"Utf8Empty", kUtf8, "", ""},
        BackCase{"Utf8OnlyAByteOrderMark", kUtf8, "\xEF\xBB\xBF", ""},
        BackCase{"Utf8ByteOrderMarkDropped", kUtf8, "\xEF\xBB\xBFPROC a:\n", "PROC a:\x06"},
        BackCase{"Utf8LfAndCrLfAndNoEnd", kUtf8, "a\nb\r\nc", "a\x06" "b\x06" "c\x06"},
        BackCase{"Utf8EmptyLines", kUtf8, "\n\r\n\n", "\x06\x06\x06"},
        BackCase{"Utf8LoneCrKept", kUtf8, "a\rb\n", "a\rb\x06"},
        BackCase{"Utf8CharactersToWindows1252", kUtf8, "\u00A3\u00E9\u20AC\u201C\u201D\u0178\u00FF\n",
                 "\xA3\xE9\x80\x93\x94\x9F\xFF\x06"},
        BackCase{"Utf8EditorsCharacters", kUtf8, "a\tb\u2011c\u00ADd\fe\u00A0f g\n",
                 "a\tb\x0B" "c\x0C" "d\x08" "e\xA0" "f g\x06"},
        BackCase{"Utf8ControlsKept", kUtf8, std::string("\x00\x05\x11\x1F\x7F\n", 6), std::string("\x00\x05\x11\x1F\x7F\x06", 6)},
        // Long enough for the sixteen-byte scan, with its special bytes in
        // every place of a block.
        // Blocks of short lines, which go through sixteen bytes at a time.
        BackCase{"Utf8ManyShortLines", kUtf8, [] { std::string t; for (int i = 0; i < 20; ++i) t += "abc\n"; return t; }(),
                 [] { std::string t; for (int i = 0; i < 20; ++i) t += "abc\x06"; return t; }()},
        BackCase{"Utf8LongRuns", kUtf8, std::string(37, 'x') + "\u00E9" + std::string(15, 'y') + "\n" + std::string(16, 'z'),
                 std::string(37, 'x') + "\xE9" + std::string(15, 'y') + "\x06" + std::string(16, 'z') + "\x06"}),
    [](const testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  LineForm form;
  std::string text;
  TextFault::Kind kind;
  std::size_t line;
  std::size_t column;
  char32_t character;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TextFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(TextFaultTest, NamesTheLineAndTheColumn) {
  const FaultCase& c = GetParam();
  std::string out;
  const std::optional<TextFault> fault = AppendParagraphs(c.text, c.form, out);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, c.kind);
  EXPECT_EQ(fault->line, c.line);
  EXPECT_EQ(fault->column, c.column);
  EXPECT_EQ(fault->character, c.character);
}

using Kind = TextFault::Kind;

INSTANTIATE_TEST_SUITE_P(
    Texts, TextFaultTest,
    testing::Values(
        // Columns count characters, the byte order mark not among them.
        FaultCase{"Latin1Byte", kUtf8, "ok\n\u00E9t\xE9\n", Kind::kNotUtf8, 2, 3, 0},
        FaultCase{"AfterByteOrderMark", kUtf8, "\xEF\xBB\xBF" "ab\xFF", Kind::kNotUtf8, 1, 3, 0},
        FaultCase{"CutShortAtTheEnd", kUtf8, "a\xE2\x82", Kind::kNotUtf8, 1, 2, 0},
        FaultCase{"Overlong", kUtf8, "\xC0\xAF", Kind::kNotUtf8, 1, 1, 0},
        FaultCase{"OverlongOfThree", kUtf8, "\xE0\x80\xAF", Kind::kNotUtf8, 1, 1, 0},
        FaultCase{"Surrogate", kUtf8, "\xED\xA0\x80", Kind::kNotUtf8, 1, 1, 0},
        FaultCase{"PastTheLast", kUtf8, "\xF4\x90\x80\x80", Kind::kNotUtf8, 1, 1, 0},
        FaultCase{"LoneContinuation", kUtf8, "\x80", Kind::kNotUtf8, 1, 1, 0},
        FaultCase{"NoPsionByte", kUtf8, "a\n\u00E9\u0100", Kind::kNoByte, 2, 2, 0x0100},
        FaultCase{"Emoji", kUtf8, "\U0001F600", Kind::kNoByte, 1, 1, 0x1F600},
        FaultCase{"C1Control", kUtf8, "\u0081", Kind::kNoByte, 1, 1, 0x81},
        FaultCase{"ParagraphEndInALine", kUtf8, "a\x06" "b", Kind::kNoByte, 1, 2, 0x06},
        FaultCase{"PictureByte", kUtf8, "\x0E", Kind::kNoByte, 1, 1, 0x0E},
        // The editor's text ends at a paragraph that begins with 0x01.
        FaultCase{"Utf8TextEndFirst", kUtf8, "a\n\x01" "b", Kind::kTextEndFirst, 2, 1, 0},
        // Past blocks of short lines, the line and the column are still
        // counted.
        FaultCase{"TextEndFirstAfterBlocks", kUtf8, [] { std::string t; for (int i = 0; i < 24; ++i) t += "ab\n"; return t + "\x01"; }(),
                  Kind::kTextEndFirst, 25, 1, 0},
        // A block of line feeds that ends right before the 0x01.
        FaultCase{"TextEndFirstRightAfterABlock", kUtf8, "P" + std::string(15, '\n') + "\x01", Kind::kTextEndFirst, 16, 1, 0},
        FaultCase{"NoByteAfterBlocks", kUtf8, [] { std::string t; for (int i = 0; i < 6; ++i) t += "abcdefg\n"; return t + "xy\u0100"; }(),
                  Kind::kNoByte, 7, 3, 0x0100},
        FaultCase{"DosTextEndFirst", kDos, "a\r\nb\r\n\x01", Kind::kTextEndFirst, 3, 1, 0}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(TextParagraphsLimitTest, ATextPastTheLengthFieldIsRefusedAtItsLine) {
  for (const LineForm form : {kDos, kUtf8}) {
    const std::string end = form == kDos ? "\r\n" : "\n";
    std::string out;
    // Three paragraphs of 4 bytes each: 12 fit, 11 do not.
    EXPECT_EQ(AppendParagraphs("abc" + end + "def" + end + "ghi", form, out, 12), std::nullopt);
    out.clear();
    const std::optional<TextFault> fault = AppendParagraphs("abc" + end + "def" + end + "ghi", form, out, 11);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, Kind::kTooLong);
    EXPECT_EQ(fault->line, 3U);
  }
}

// --- The program file ---------------------------------------------------------

TEST(ProgramFileTest, TheLengthFieldIsTheNarrowestAndTheReaderFindsTheText) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{127}, std::size_t{128}, std::size_t{16383},
                                   std::size_t{16384}, std::size_t{70000}}) {
    const std::string paragraphs(length, 'p');
    const std::string file = ProgramFile(paragraphs);
    const std::size_t start = length < 128 ? 37 : length < 16384 ? 38 : 40;
    ASSERT_EQ(file.size(), start + length + 191) << length;
    const std::optional<EditorText> text = FindEditorText(std::span<const char>(file.data(), kEditorHeaderSize));
    ASSERT_TRUE(text.has_value()) << length;
    EXPECT_EQ(text->position, static_cast<std::int32_t>(start + 1));
    EXPECT_EQ(text->end, static_cast<std::int64_t>(start + length));
    EXPECT_EQ(file[start + length], '\x01');
    EXPECT_TRUE(IsEditorFileStart(file));
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramFileTest, TheRealProgramsAreWrittenAgainButForTheApplicationsSpelling) {
  const std::filesystem::path folder = samples::Folder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << folder << " is not here";
  for (const char* name : {"opldev_TESTOPX2", "opldev_TOPXCLBK", "opolua_Music"}) {
    const std::string original = ReadFile(folder / name);
    const std::optional<EditorText> text = FindEditorText(std::span<const char>(original.data(), kEditorHeaderSize));
    ASSERT_TRUE(text.has_value()) << name;
    const std::size_t start = static_cast<std::size_t>(text->position - 1);
    const std::string paragraphs = original.substr(start, static_cast<std::size_t>(text->end) - start);
    std::string written = ProgramFile(paragraphs);
    ASSERT_EQ(written.size(), original.size()) << name;
    const std::size_t spelling = static_cast<std::size_t>(text->end) + 156;
    ASSERT_EQ(written.substr(spelling, 10), "texted.app");
    // The application's name in the original's letter case.
    for (std::size_t i = 0; i < 10; ++i) written[spelling + i] = original[spelling + i];
    EXPECT_EQ(written, original) << name;
  }
}

// --- There and back -------------------------------------------------------------

// The text the conversion writes for these paragraphs.
std::string TextOf(const std::string& paragraphs, LineForm form) {
  std::string text;
  ParagraphStream stream(form, [&text](std::string_view bytes) { text += bytes; });
  stream.Feed(paragraphs);
  stream.Finish();
  return text;
}

// Random paragraphs of any length and any bytes but 0x06, with the bytes
// that matter most (the line ends, 0x01, the editor's bytes) drawn often.
std::string RandomParagraphs(std::mt19937& random, bool withNonBreakingSpace) {
  static const std::string kDense = std::string("\x01\x07\x0A\x0D\x0E\x0F\x10\x80\x81\xA0\xAD\x00\t ", 14);
  std::string paragraphs;
  const int count = std::uniform_int_distribution<int>(0, 8)(random);
  for (int p = 0; p < count; ++p) {
    const int length = std::uniform_int_distribution<int>(0, p == 0 ? 40 : 70)(random);
    for (int i = 0; i < length; ++i) {
      char byte = random() % 3 == 0 ? kDense[random() % kDense.size()] : static_cast<char>(random() % 256);
      if (byte == '\x06' || (!withNonBreakingSpace && byte == '\x10')) byte = 'x';
      paragraphs += byte;
    }
    paragraphs += '\x06';
  }
  return paragraphs;
}

// Whether a line of the text begins with 0x01, which a program cannot
// hold: the editor's text ends where a paragraph begins with it. The
// conversion writes such a line only where a paragraph held a line end
// before the 0x01 (a 0x07, CR LF) or bytes today's text leaves out.
bool HasLineStartingWithTextEnd(const std::string& text, LineForm form) {
  const std::string end = form == kDos ? "\r\n" : "\n";
  if (text.starts_with('\x01')) return true;
  return text.find(end + '\x01') != std::string::npos;
}

// Every CR LF made LF: an editor on Windows ends its lines with CR LF, so
// today's text reads it as a line end, and a CR that a paragraph held right
// before a line end is not kept.
std::string CrLfAsLf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

TEST(ThereAndBackTest, ProgramToTextToProgramToTextGivesTheTextAgain) {
  std::mt19937 random(26);
  for (int round = 0; round < 20000; ++round) {
    const bool dos = round % 2 == 0;
    const LineForm form = dos ? kDos : kUtf8;
    const std::string paragraphs = RandomParagraphs(random, dos);
    const std::string text = TextOf(paragraphs, form);
    std::string back;
    const std::optional<TextFault> fault = AppendParagraphs(text, form, back);
    if (HasLineStartingWithTextEnd(text, form)) {
      ASSERT_TRUE(fault.has_value()) << round;
      EXPECT_EQ(fault->kind, TextFault::Kind::kTextEndFirst);
      continue;
    }
    ASSERT_EQ(fault, std::nullopt) << round;
    const std::string program = ProgramFile(back);
    const std::optional<EditorText> found = FindEditorText(std::span<const char>(program.data(), kEditorHeaderSize));
    ASSERT_TRUE(found.has_value());
    const std::size_t start = static_cast<std::size_t>(found->position - 1);
    ASSERT_EQ(TextOf(program.substr(start), form), dos ? text : CrLfAsLf(text)) << "round " << round;
  }
}

// The same paragraphs and the same fault, the line and column too, however
// the text is cut into pieces: at every byte, and at random places.
TEST(ThereAndBackTest, PiecesOfAnySizeGiveWhatTheWholeTextGives) {
  std::mt19937 random(2611);
  for (int round = 0; round < 3000; ++round) {
    const LineForm form = round % 2 == 0 ? kDos : kUtf8;
    std::string text = TextOf(RandomParagraphs(random, true), form);
    // Now and then a byte order mark, bytes that are no UTF-8, a CR at a
    // piece's end.
    if (round % 5 == 1) text = "\xEF\xBB\xBF" + text;
    if (round % 7 == 3 && !text.empty()) text.insert(random() % text.size(), 1, static_cast<char>(random() % 256));
    std::string whole;
    const std::optional<TextFault> expected = AppendParagraphs(text, form, whole);
    const std::size_t step = round % 3 == 0 ? 1 : 1 + random() % 40;
    TextToParagraphs pieces(form);
    std::string out;
    std::optional<TextFault> fault;
    for (std::size_t at = 0; at < text.size() && !fault; at += step) fault = pieces.Feed(text.substr(at, step), out);
    if (!fault) fault = pieces.Finish(out);
    ASSERT_EQ(fault.has_value(), expected.has_value()) << round;
    if (fault) {
      EXPECT_EQ(fault->kind, expected->kind) << round;
      EXPECT_EQ(fault->line, expected->line) << round;
      EXPECT_EQ(fault->column, expected->column) << round;
      EXPECT_EQ(fault->character, expected->character) << round;
    } else {
      EXPECT_EQ(out, whole) << round;
      EXPECT_EQ(pieces.Length(), whole.size()) << round;
    }
  }
}

}  // namespace
}  // namespace gleantxt
