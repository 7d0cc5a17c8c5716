#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "convert/NormalisePath.h"
#include "errors/Failure.h"
#include "support/FakePlatform.h"

namespace gleantxt {
namespace {

// The path NormalisePath builds, or the ErrorCode it raises.
struct Normalised {
  std::optional<NormalisedPath> path;
  ErrorCode code = 0;
};

Normalised Normalise(const std::string& name, const std::string& currentDirectory = "WORK") {
  FakePlatform fake;
  fake.currentDirectory = currentDirectory;
  try {
    return {NormalisePath(name, fake), 0};
  } catch (const Failure& failure) {
    return {std::nullopt, failure.code};
  }
}

struct PathCase {
  std::string name;
  std::string path;   // the upper-case path; empty when the name is refused
  ErrorCode code = 0;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class NormalisePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(NormalisePathTest, BuildsTheFullPathOrRefusesTheName) {
  const PathCase& c = GetParam();
  const Normalised result = Normalise(c.name);
  if (c.code != 0) {
    EXPECT_FALSE(result.path) << result.path->path;
    EXPECT_EQ(result.code, c.code);
  } else {
    ASSERT_TRUE(result.path) << "raised " << result.code;
    EXPECT_EQ(result.path->path, c.path);
  }
}

// C: is current and \WORK is its directory.
INSTANTIATE_TEST_SUITE_P(
    Names, NormalisePathTest,
    testing::Values(
        // The examples every DOS user would expect.
        PathCase{"a.opl", "C:\\WORK\\A.OPL"}, PathCase{"..\\a.opl", "C:\\A.OPL"},
        PathCase{"c:\\x\\.\\a.opl", "C:\\X\\A.OPL"}, PathCase{"abcdefghij", "C:\\WORK\\ABCDEFGH.IJ"},
        PathCase{"abcdefghijklmn", "C:\\WORK\\ABCDEFGH.IJK"}, PathCase{"abc.defg", "C:\\WORK\\ABC.DEF"},
        PathCase{"a/b.opl", "C:\\WORK\\A/B.OPL"}, PathCase{"abcdefghi.txt", "", 64}, PathCase{"a.b.c", "", 64},
        PathCase{".abc", "", 64}, PathCase{"..\\..", "", 64},
        // Drives: a drive letter alone keeps the current directory; a name
        // from the root needs none, a relative one on another drive has none.
        PathCase{"c:a.opl", "C:\\WORK\\A.OPL"}, PathCase{"\\a.opl", "C:\\A.OPL"}, PathCase{"/a.opl", "C:/A.OPL"},
        PathCase{"d:\\a.opl", "D:\\A.OPL"}, PathCase{"d:a.opl", "", 68}, PathCase{"d:", "", 68},
        PathCase{"", "C:\\WORK\\"},
        // '.' and '..' components, in the middle and at the end.
        PathCase{"sub\\..\\b", "C:\\WORK\\B"}, PathCase{"sub/../b", "C:\\WORK\\B"},
        PathCase{".\\.\\a", "C:\\WORK\\A"}, PathCase{".", "C:\\WORK\\"}, PathCase{"..", "C:\\"},
        PathCase{"sub\\.", "C:\\WORK\\SUB\\"}, PathCase{"sub\\..", "C:\\WORK\\"}, PathCase{"c:\\..", "", 64},
        PathCase{"..\\..\\a", "", 64}, PathCase{"...", "", 64}, PathCase{"..a", "", 64}, PathCase{".a\\b", "", 64},
        // 8.3: the ninth byte begins the extension; a '.' after that, or a
        // second '.', is refused; the extension keeps three bytes.
        PathCase{"abcdefgh.txt", "C:\\WORK\\ABCDEFGH.TXT"}, PathCase{"abcdefghi.", "", 64},
        PathCase{"abcdefghijkl\\x", "C:\\WORK\\ABCDEFGH.IJK\\X"}, PathCase{"a.bcdefgh.", "", 64},
        // Bytes DOS never took in a name; others pass unchanged.
        PathCase{"a\"b", "", 64}, PathCase{"a+b", "", 64}, PathCase{"a,b", "", 64}, PathCase{"ab:c", "", 64},
        PathCase{"a;b", "", 64}, PathCase{"a<b", "", 64}, PathCase{"a=b", "", 64}, PathCase{"a>b", "", 64},
        PathCase{"a[b", "", 64}, PathCase{"a]b", "", 64}, PathCase{"a|b", "", 64}, PathCase{"a\x01" "b", "", 64},
        PathCase{"a\x1f" "b", "", 64}, PathCase{"a\x7f#$%&'()-@^_`{}~!\xe9", "C:\\WORK\\A\x7F#$%&'(.)-@"},
        PathCase{"\xe9t\xe9.z", "C:\\WORK\\\xE9T\xE9.Z"}));

TEST(NormalisePathRules, AcceptsAPathOf129BytesAndRefusesOneOf130) {
  std::string deep;
  for (int i = 0; i < 13; ++i) deep += "\\abcdefgh";  // "C:" and this are 119 bytes
  const Normalised fits = Normalise(deep + "\\abcdef.ij");
  ASSERT_TRUE(fits.path) << "raised " << fits.code;
  EXPECT_EQ(fits.path->path.size(), 129U);
  EXPECT_EQ(Normalise(deep + "\\abcdef.ijk").code, 64);
  // Dropped extension bytes do not count.
  EXPECT_TRUE(Normalise(deep + "\\abcde.ijklmn").path);
  // The current directory counts as well.
  EXPECT_EQ(Normalise("a", std::string(126, 'D')).code, 64);
  EXPECT_EQ(Normalise("a", std::string(125, 'D')).code, 64);
  EXPECT_TRUE(Normalise("a", std::string(124, 'D')).path);
}

TEST(NormalisePathRules, OnlyAWildcardInTheLastComponentIsMarked) {
  struct Case {
    const char* name;
    bool wildcard;
  };
  for (const Case& c : {Case{"*.opl", true}, Case{"a?c", true}, Case{"sub\\*.*", true}, Case{"*\\a.opl", false},
                        Case{"d?r/a.opl", false}, Case{"a*\\..\\b", false}, Case{"a.opl", false}}) {
    const Normalised result = Normalise(c.name);
    ASSERT_TRUE(result.path) << c.name << " raised " << result.code;
    EXPECT_EQ(result.path->wildcard, c.wildcard) << c.name;
  }
  // The marks stay in the path.
  EXPECT_EQ(Normalise("sub\\*.?").path->path, "C:\\WORK\\SUB\\*.?");
}

TEST(NormalisePathRules, TheHostPathKeepsTheTypedCaseAndTheHostsDirectory) {
  const Normalised typed = Normalise("Sub\\MyFile.Txt");
  ASSERT_TRUE(typed.path);
  EXPECT_EQ(typed.path->path, "C:\\WORK\\SUB\\MYFILE.TXT");
  EXPECT_EQ(typed.path->hostPath, "C:\\WORK\\Sub\\MyFile.Txt");

  const Normalised cut = Normalise("abcdefghij");
  ASSERT_TRUE(cut.path);
  EXPECT_EQ(cut.path->hostPath, "C:\\WORK\\abcdefgh.ij");

  // The host spells its directory in its own case; only the compared path
  // folds it.
  const Normalised host = Normalise("..\\a.opl", "home\\Work\\Deep");
  ASSERT_TRUE(host.path);
  EXPECT_EQ(host.path->path, "C:\\HOME\\WORK\\A.OPL");
  EXPECT_EQ(host.path->hostPath, "C:\\home\\Work\\a.opl");

  const Normalised drive = Normalise("c:x");
  ASSERT_TRUE(drive.path);
  EXPECT_EQ(drive.path->hostPath, "C:\\WORK\\x");
}

TEST(NormalisePathRules, TheRootAsCurrentDirectoryGivesOneSeparator) {
  const Normalised root = Normalise("a.opl", "");
  ASSERT_TRUE(root.path);
  EXPECT_EQ(root.path->path, "C:\\A.OPL");
  EXPECT_EQ(Normalise("..", "").code, 64);
}

}  // namespace
}  // namespace gleantxt
