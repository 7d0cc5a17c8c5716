// Each byte of the editor's text as the character it stands for in UTF-8,
// wherever it stands in a line, as the portable steps and the chosen ones
// make the lines.

#include "format/Utf8Text.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "format/LineEndExpansion.h"

namespace gleantxt {
namespace {

struct Made {
  std::string text;
  std::size_t leftOut = 0;
};

// Bytes of a line (no paragraph end among them) in UTF-8, as the steps make
// them; each form of the steps must give the same.
Made Utf8(std::string_view bytes) {
  Made made;
  for (const LineSteps* steps : {&PortableSteps(), &ChosenSteps()}) {
    const LineMaker maker(LineForm::kUtf8, "", *steps);
    std::vector<char> out(bytes.size() * 3 + kSweepPast);
    const Expanded expanded = maker.Make(bytes, out.data());
    const Made these{std::string(out.data(), expanded.size), expanded.leftOut};
    if (steps == &PortableSteps()) {
      made = these;
    } else {
      EXPECT_EQ(these.text, made.text) << steps->name << " and portable differ";
      EXPECT_EQ(these.leftOut, made.leftOut) << steps->name << " and portable differ";
    }
  }
  return made;
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string utf8;
  std::size_t leftOut;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8TextTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8TextTest, GivesEachByteItsCharacter) {
  const Utf8Case& c = GetParam();
  const Made made = Utf8(c.bytes);
  EXPECT_EQ(made.leftOut, c.leftOut);
  EXPECT_EQ(made.text, c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8TextTest,
    testing::Values(
        Utf8Case{"Empty", "", "", 0},
        Utf8Case{"AsciiUnchanged", "PRINT \"Hi\";a%", "PRINT \"Hi\";a%", 0},
        // The editor's own characters.
        Utf8Case{"LineBreakIsANewLine", "a\x07" "b", "a\nb", 0},
        Utf8Case{"PageBreakIsAFormFeed", "a\x08" "b", "a\fb", 0},
        Utf8Case{"TabStays", "\tx", "\tx", 0},
        Utf8Case{"NonBreakingTabIsATab", "\x0A" "x", "\tx", 0},
        Utf8Case{"NonBreakingHyphen", "a\x0B" "b", "a\u2011b", 0},
        Utf8Case{"PotentialHyphenIsASoftHyphen", "a\x0C" "b", "a\u00ADb", 0},
        Utf8Case{"PictureLeftOut", "a\x0E" "b\x0E", "ab", 2},
        Utf8Case{"VisibleSpaceIsASpace", "a\x0F" "b", "a b", 0},
        Utf8Case{"NonBreakingSpaceIsPlain", "PRINT\x10" "a", "PRINT a", 0},
        // Other control bytes are the controls they are.
        Utf8Case{"OtherControlsUnchanged", std::string("\x00\x01\x0D\x1A\x1F\x7F", 6),
                 std::string("\x00\x01\x0D\x1A\x1F\x7F", 6), 0},
        // Windows-1252 above 0x7F: the printable range where it differs
        // from Latin-1, its ends, and where it agrees.
        Utf8Case{"Euro", "\x80", "\u20AC", 0},
        Utf8Case{"TwoByteForm", "\x83\x8A\x9F", "\u0192\u0160\u0178", 0},
        Utf8Case{"ThreeByteForm", "\x93quote\x94 \x99", "\u201Cquote\u201D \u2122", 0},
        Utf8Case{"UndefinedBytesLeftOut", "\x81" "a\x8D\x8F\x90\x9D", "a", 5},
        Utf8Case{"LatinOneRange", "\xA0\xA3\xE9\xFF", "\u00A0\u00A3\u00E9\u00FF", 0}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// A line goes out in runs between the bytes that change, found sixteen at a
// time: every byte, at every place of lines long enough for two chunks and an
// overlapping tail, must still be found and given its form, and the bytes
// around it copied as they are.
TEST(Utf8TextRunsTest, EveryByteAtEveryPlaceOfALine) {
  for (const std::size_t length : {1UL, 7UL, 15UL, 16UL, 17UL, 31UL, 32UL, 33UL, 47UL}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        // The paragraph end is no byte of a line.
        if (byte == 0x06) continue;
        std::string line(length, 'a');
        line[at] = static_cast<char>(byte);
        const Utf8Form& form = Utf8FormOf(static_cast<unsigned char>(byte));
        SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << byte << " at " << at);
        const Made made = Utf8(line);
        EXPECT_EQ(made.leftOut, form.size == 0 ? 1U : 0U);
        EXPECT_EQ(made.text, std::string(at, 'a') + std::string(form.View()) + std::string(length - at - 1, 'a'));
      }
    }
  }
}

TEST(Utf8TextRunsTest, ChangedBytesSideBySideAndAtBothEnds) {
  const std::string line = "\x10\x10" + std::string(14, 'x') + "\x93\x94" + std::string(13, '\t') + "\xE9";
  const Made made = Utf8(line);
  EXPECT_EQ(made.leftOut, 0U);
  EXPECT_EQ(made.text, "  " + std::string(14, 'x') + "\u201C\u201D" + std::string(13, '\t') + "\u00E9");
}

TEST(Utf8TextTableTest, NoTwoBytesShareACharacterUnlessTheEditorSaysSo) {
  // A slip in the table shows as two bytes with one character. The editor's
  // own characters share theirs with the byte of the same meaning.
  const std::set<std::pair<int, int>> shared = {{0x09, 0x0A}, {0x0C, 0xAD}, {0x0F, 0x10}, {0x0F, 0x20}};
  std::map<char32_t, int> first;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = CharacterOf(static_cast<unsigned char>(byte));
    if (c == kNoCharacter) continue;
    const auto [at, added] = first.emplace(c, byte);
    if (!added) {
      EXPECT_TRUE(shared.count({at->second, byte})) << std::hex << at->second << " and " << byte;
    }
  }
}

TEST(Utf8TextTableTest, EveryCharacterOfALineComesBackAsAByteThatGivesIt) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = CharacterOf(static_cast<unsigned char>(byte));
    // The paragraph end and the line break are line ends, not characters.
    if (c == kNoCharacter || byte == 0x06 || byte == 0x07) continue;
    const int back = ByteOfCharacter(c);
    ASSERT_GE(back, 0) << std::hex << byte;
    EXPECT_EQ(CharacterOf(static_cast<unsigned char>(back)), c) << std::hex << byte;
  }
}

TEST(Utf8TextTableTest, SharedCharactersComeBackAsTheirChosenByte) {
  const std::map<char32_t, int> chosen = {
      {U'\t', 0x09}, {U' ', 0x20}, {0x00A0, 0xA0}, {0x00AD, 0x0C}, {0x2011, 0x0B}, {U'\f', 0x08},
      {0x20AC, 0x80}, {0x0178, 0x9F}, {U'\r', 0x0D}, {U'\x7F', 0x7F}, {U'\0', 0x00},
      // Never written into a line: no byte.
      {U'\n', -1}, {0x06, -1}, {0x07, -1}, {0x0E, -1}, {0x0F, -1}, {0x10, -1}, {0x0081, -1}, {0x0100, -1},
      {0x1F600, -1}, {kNoCharacter, -1}};
  for (const auto& [c, byte] : chosen) EXPECT_EQ(ByteOfCharacter(c), byte) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace gleantxt
