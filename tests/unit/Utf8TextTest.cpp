#include "convert/Utf8Text.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace gleantxt {
namespace {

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
  // Appended after what the string already holds.
  std::string out = "x";
  EXPECT_EQ(AppendUtf8(c.bytes, out), c.leftOut);
  EXPECT_EQ(out, "x" + c.utf8);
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
        Utf8Case{"NonBreakingSpace", "PRINT\x10" "a", "PRINT\u00A0a", 0},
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

TEST(Utf8TextTableTest, NoTwoBytesShareACharacterUnlessTheEditorSaysSo) {
  // A slip in the table shows as two bytes with one character. The editor's
  // own characters share theirs with the byte of the same meaning.
  const std::set<std::pair<int, int>> shared = {{0x09, 0x0A}, {0x0C, 0xAD}, {0x0F, 0x20}, {0x10, 0xA0}};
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

}  // namespace
}  // namespace gleantxt
