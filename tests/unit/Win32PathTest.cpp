// The program's paths as wide Win32 calls take them: the console's code
// page, '\' between the components, the \\?\ form past MAX_PATH, and a
// current directory whose name the code page cannot hold.
#ifdef _WIN32

#include "platform/Win32Path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace gleantxt {
namespace {

constexpr UINT kUsEnglishOem = 437;

// "Users\Ivan\docs", the middle one in Cyrillic, which code page 437 lacks.
const std::wstring kIvan = L"\u0418\u0432\u0430\u043D";
const std::string kSpeltIvan(4, kUnspelt);

UnspeltDirectories IvansDocuments() { return {{'C', {L"Users", kIvan, L"docs"}}}; }

struct PathCase {
  const char* name;
  std::string path;
  std::wstring windows;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class Win32PathOfTest : public testing::TestWithParam<PathCase> {};

TEST_P(Win32PathOfTest, GivesTheWindowsName) {
  EXPECT_EQ(Win32PathOf(GetParam().path, kUsEnglishOem, IvansDocuments()), GetParam().windows);
}

const std::string kDeep = std::string(120, 'a') + "/" + std::string(120, 'b');
const std::wstring kWideDeep = std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b');

INSTANTIATE_TEST_SUITE_P(
    Paths, Win32PathOfTest,
    testing::Values(
        PathCase{"Separators", "C:/DIR/Name.ext", L"C:\\DIR\\Name.ext"},
        PathCase{"CodePage", "C:/\xE2" "amma.opl", L"C:\\\u0393amma.opl"},
        PathCase{"ShortOfMaxPath", "C:/" + std::string(200, 'a'), L"C:\\" + std::wstring(200, L'a')},
        PathCase{"PastMaxPath", "C:/" + kDeep + "/x.opl", L"\\\\?\\C:\\" + kWideDeep + L"\\x.opl"},
        PathCase{"InTheUnspeltDirectory", "C:/Users/" + kSpeltIvan + "/docs/a.opl",
                 L"C:\\Users\\" + kIvan + L"\\docs\\a.opl"},
        PathCase{"AboveIt", "c:/Users/" + kSpeltIvan + "/b.opl", L"c:\\Users\\" + kIvan + L"\\b.opl"},
        // What a typed name the page cannot hold arrives as: never that folder.
        PathCase{"TypedAlike", "C:/Users/" + std::string(4, '?') + "/docs/a.opl",
                 L"C:\\Users\\" + std::wstring(4, L'?') + L"\\docs\\a.opl"},
        PathCase{"AnotherDrive", "D:/Users/" + kSpeltIvan, L"D:\\Users\\" + std::wstring(4, L'\x1A')}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(SpellDirectoryTest, KeepsWhatTheCodePageCannotHold) {
  UnspeltDirectories unspelt;
  EXPECT_EQ(SpellDirectory('c', L"Users\\" + kIvan + L"\\docs\\", kUsEnglishOem, unspelt),
            "Users/" + kSpeltIvan + "/docs");
  EXPECT_EQ(unspelt, IvansDocuments());
  // A directory the page holds needs nothing kept, and forgets the last one.
  EXPECT_EQ(SpellDirectory('C', L"Users\\\u0393amma", kUsEnglishOem, unspelt), "Users/\xE2" "amma");
  EXPECT_TRUE(unspelt.empty());
  EXPECT_EQ(SpellDirectory('C', L"", kUsEnglishOem, unspelt), "");
}

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32
