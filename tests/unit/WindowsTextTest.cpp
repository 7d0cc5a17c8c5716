// The arguments as Windows splits its command line, and the one conversion
// between wide text and the console's code page.
#ifdef _WIN32

#include "platform/WindowsText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace gleantxt {
namespace {

constexpr UINT kUsEnglishOem = 437;
constexpr UINT kWesternAnsi = 1252;

// The line starts with the program's name, as Windows passes it; the expected arguments leave that
// out.
struct LineCase {
  const char* name;
  const wchar_t* line;
  UINT codePage;
  std::vector<std::string> arguments;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineArgumentsTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineArgumentsTest, SplitsAsWindowsDoes) {
  const LineCase& c = GetParam();
  EXPECT_EQ(CommandLineArguments(c.line, c.codePage), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineArgumentsTest,
    testing::Values(
        LineCase{"NoArguments", L"gleantxt", kUsEnglishOem, {}},
        LineCase{"EmptyLine", L"", kUsEnglishOem, {}},
        LineCase{"BlanksAndTabsSeparate", L"gleantxt  a.opl\tb.txt ", kUsEnglishOem, {"a.opl", "b.txt"}},
        LineCase{"QuotedProgramPath", L"\"C:\\Program Files\\gleantxt.exe\" a.opl", kUsEnglishOem, {"a.opl"}},
        LineCase{"QuotesGroupAndGo",
                 L"gleantxt \"My Program.opl\" \"C:\\out\\My Program.txt\"",
                 kUsEnglishOem,
                 {"My Program.opl", "C:\\out\\My Program.txt"}},
        LineCase{"QuotesInsideAWord", L"gleantxt \"C:\\my dir\"\\a.opl x\"y z\"", kUsEnglishOem,
                 {"C:\\my dir\\a.opl", "xy z"}},
        LineCase{"EmptyQuotesAreAnEmptyArgument", L"gleantxt \"\" b", kUsEnglishOem, {"", "b"}},
        LineCase{"BackslashesStayBeforeOtherBytes", L"gleantxt C:\\out\\ C:/psion/x.opl", kUsEnglishOem,
                 {"C:\\out\\", "C:/psion/x.opl"}},
        LineCase{"BackslashEscapesAQuote", L"gleantxt a\\\"b", kUsEnglishOem, {"a\"b"}},
        LineCase{"SwitchesAreArguments", L"gleantxt /B100 -- a b", kUsEnglishOem, {"/B100", "--", "a", "b"}},
        LineCase{"OutsideAnsiInTheOemPage", L"gleantxt \u0393amma.opl", kUsEnglishOem, {"\xE2" "amma.opl"}},
        LineCase{"InUtf8", L"gleantxt \u0393amma.opl", CP_UTF8, {"\xCE\x93" "amma.opl"}},
        // Not 'G', as a best fit would have it: that could be another file.
        LineCase{"NotInThePage", L"gleantxt \u0393amma.opl", kWesternAnsi, {"?amma.opl"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(WindowsTextTest, ConvertsBothWaysInTheSamePage) {
  EXPECT_EQ(ToWide("\xE2" "amma\x82", kUsEnglishOem), L"\u0393amma\u00E9");
  EXPECT_EQ(FromWide(L"\u0393amma\u00E9", kUsEnglishOem), "\xE2" "amma\x82");
  // The same letter is 0x82 in page 437 and 0xE9 in 1252, so both directions must be given the
  // same page.
  EXPECT_EQ(FromWide(L"\u00E9", kWesternAnsi), "\xE9");
  // The third argument replaces a character the page lacks, one byte for the one Cyrillic letter.
  EXPECT_EQ(FromWide(L"a\u0433b", kUsEnglishOem, '\x1A'), "a\x1A" "b");
  EXPECT_EQ(ToWide("\xCE\x93", CP_UTF8), L"\u0393");
  // The Win32 conversion calls treat a length of zero as an error, so empty text is checked in
  // both directions.
  EXPECT_EQ(ToWide("", kUsEnglishOem), L"");
  EXPECT_EQ(FromWide(L"", kUsEnglishOem), "");
}

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32
