// Names shown in messages: every control escaped, of either set and however
// it is spelt, and every character of a name left as it is.

#include "errors/VisibleText.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/Platform.h"

namespace gleantxt {
namespace {

struct VisibleCase {
  const char* name;
  std::string text;
  std::string shown;
  // Where names come in a code page whose 0x80 to 0x9F are letters (Windows).
  std::optional<std::string> shownAsLetters = std::nullopt;
};

void PrintTo(const VisibleCase& c, std::ostream* out) { *out << c.name; }

class VisibleTextTest : public testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTextTest, EscapesEveryControlAndNothingElse) {
  const VisibleCase& c = GetParam();
  EXPECT_EQ(VisibleText(c.text), kHighControlsAreLetters ? c.shownAsLetters.value_or(c.shown) : c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleTextTest,
    testing::Values(
        VisibleCase{"Plain", "Music.opl", "Music.opl"},
        VisibleCase{"BackslashAsItIs", "a\\x1B", "a\\x1B"},
        VisibleCase{"FirstSet", std::string("\x1B]0;t\x07\x00\x7F", 8), "\\x1B]0;t\\x07\\x00\\x7F"},
        // A CSI of the second set, as a Latin-1 terminal reads a lone byte
        // and as a UTF-8 terminal reads U+009B.
        VisibleCase{"SecondSetAsAByte", "a\x9B" "31mb", "a\\x9B31mb", "a\x9B" "31mb"},
        VisibleCase{"SecondSetInUtf8", "a\xC2\x9B" "31mb", "a\\xC2\\x9B31mb"},
        VisibleCase{"EdgesOfTheSecondSet", "\x80\x9F\xC2\x80\xC2\x9F", "\\x80\\x9F\\xC2\\x80\\xC2\\x9F",
                    "\x80\x9F\\xC2\\x80\\xC2\\x9F"},
        // Letters of code page 850 (M\x81ller is Müller there).
        VisibleCase{"CodePageLetters", "M\x81ller", "M\\x81ller", "M\x81ller"},
        // Characters whose bytes hold 0x80 to 0x9F are no controls.
        VisibleCase{"Utf8Characters", "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        VisibleCase{"Latin1Letters", "caf\xE9 \xA3", "caf\xE9 \xA3"},
        // Not UTF-8 after all: each byte judged on its own.
        VisibleCase{"CutShortSequence", "\xE2\x82", "\xE2\\x82", "\xE2\x82"},
        VisibleCase{"OverlongForm", "\xE0\x80\x80", "\xE0\\x80\\x80", "\xE0\x80\x80"},
        VisibleCase{"Surrogate", "\xED\xA0\x80", "\xED\xA0\\x80", "\xED\xA0\x80"},
        VisibleCase{"ControlAfterALead", "\xC3\x1B", "\xC3\\x1B"}),
    [](const testing::TestParamInfo<VisibleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt
