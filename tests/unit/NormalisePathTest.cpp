// Names turned into full paths: the drive, the current directory, '.' and
// '..', the separators, the case kept for the host, and the names refused.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/NormalisePath.h"
#include "errors/Failure.h"
#include "support/FakePlatform.h"
#include "text/AsciiCase.h"

namespace gleantxt {
namespace {

// The path NormalisePath builds, or the ErrorCode it raises.
struct Normalised {
  std::optional<NormalisedPath> path;
  ErrorCode code = 0;
};

// By default the host takes every byte but the control bytes in a name, as
// POSIX does.
Normalised Normalise(const std::string& name, const std::string& currentDirectory = "WORK",
                     const std::string& refusedNameBytes = "") {
  FakePlatform fake;
  fake.currentDirectory = currentDirectory;
  fake.refusedNameBytes = refusedNameBytes;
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
    EXPECT_FALSE(result.path) << result.path->path.upper;
    EXPECT_EQ(result.code, c.code);
  } else {
    ASSERT_TRUE(result.path) << "raised " << result.code;
    EXPECT_EQ(result.path->path.upper, c.path);
  }
}

// C: is current and /WORK is its directory. Whichever separator was typed,
// the path has '/' after the drive and between the components.
INSTANTIATE_TEST_SUITE_P(
    Names, NormalisePathTest,
    testing::Values(
        // The examples every DOS user would expect.
        PathCase{"a.opl", "C:/WORK/A.OPL"}, PathCase{"..\\a.opl", "C:/A.OPL"},
        PathCase{"c:\\x\\.\\a.opl", "C:/X/A.OPL"}, PathCase{"a/b.opl", "C:/WORK/A/B.OPL"},
        PathCase{"..\\..", "", 64},
        // Once cut to 8.3 or refused: a name is never shortened now, and a
        // second dot or a leading one is part of it.
        PathCase{"abcdefghij", "C:/WORK/ABCDEFGHIJ"}, PathCase{"abcdefghijklmn", "C:/WORK/ABCDEFGHIJKLMN"},
        PathCase{"abc.defg", "C:/WORK/ABC.DEFG"}, PathCase{"abcdefghi.txt", "C:/WORK/ABCDEFGHI.TXT"},
        PathCase{"a.b.c", "C:/WORK/A.B.C"}, PathCase{".abc", "C:/WORK/.ABC"}, PathCase{"...", "C:/WORK/..."},
        PathCase{"..a", "C:/WORK/..A"}, PathCase{".a\\b", "C:/WORK/.A/B"}, PathCase{"abcdefghi.", "C:/WORK/ABCDEFGHI."},
        PathCase{"abcdefghijkl\\x", "C:/WORK/ABCDEFGHIJKL/X"}, PathCase{"a.bcdefgh.", "C:/WORK/A.BCDEFGH."},
        PathCase{"music.text", "C:/WORK/MUSIC.TEXT"}, PathCase{"My Program.opl", "C:/WORK/MY PROGRAM.OPL"},
        PathCase{"Calculator-v2.opl", "C:/WORK/CALCULATOR-V2.OPL"},
        PathCase{"abcdefgh.txt", "C:/WORK/ABCDEFGH.TXT"},
        // Drives: a drive letter alone keeps the current directory; a name
        // from the root needs none, a relative one on another drive has none.
        PathCase{"c:a.opl", "C:/WORK/A.OPL"}, PathCase{"\\a.opl", "C:/A.OPL"}, PathCase{"/a.opl", "C:/A.OPL"},
        PathCase{"d:\\a.opl", "D:/A.OPL"}, PathCase{"d:a.opl", "", 68}, PathCase{"d:", "", 68},
        PathCase{"", "C:/WORK/"},
        // The forms a POSIX user types: C: is the root of the host.
        PathCase{"/home/me/x.opl", "C:/HOME/ME/X.OPL"}, PathCase{"C:/psion/x.opl", "C:/PSION/X.OPL"},
        PathCase{"./x.opl", "C:/WORK/X.OPL"}, PathCase{"../x.opl", "C:/X.OPL"},
        PathCase{"/boot/../x/music.opl", "C:/X/MUSIC.OPL"}, PathCase{"a//b\\\\c", "C:/WORK/A/B/C"},
        // '.' and '..' components, in the middle and at the end.
        PathCase{"sub\\..\\b", "C:/WORK/B"}, PathCase{"sub/../b", "C:/WORK/B"}, PathCase{".\\.\\a", "C:/WORK/A"},
        PathCase{".", "C:/WORK/"}, PathCase{"..", "C:/"}, PathCase{"sub\\.", "C:/WORK/SUB/"},
        PathCase{"sub\\..", "C:/WORK/"}, PathCase{"sub/", "C:/WORK/SUB/"}, PathCase{"c:\\..", "", 64},
        PathCase{"..\\..\\a", "", 64}, PathCase{"/..", "", 64},
        // Only DOS refused these bytes; a POSIX name takes them.
        PathCase{"a+b", "C:/WORK/A+B"}, PathCase{"a,b", "C:/WORK/A,B"}, PathCase{"a;b", "C:/WORK/A;B"},
        PathCase{"a=b", "C:/WORK/A=B"}, PathCase{"a[b]", "C:/WORK/A[B]"}, PathCase{"a\"b", "C:/WORK/A\"B"},
        PathCase{"a<b>", "C:/WORK/A<B>"}, PathCase{"a|b", "C:/WORK/A|B"}, PathCase{"ab:c", "C:/WORK/AB:C"},
        PathCase{"c:a:b", "C:/WORK/A:B"},
        // Control bytes never; every other byte passes unchanged.
        PathCase{"a\x01" "b", "", 64}, PathCase{"a\x1f" "b", "", 64}, PathCase{"a\tb", "", 64},
        PathCase{"sub\\a\x1b", "", 64},
        PathCase{"a\x7f#$%&'()-@^_`{}~!\xe9", "C:/WORK/A\x7F#$%&'()-@^_`{}~!\xE9"},
        PathCase{"\xe9t\xe9.z", "C:/WORK/\xE9T\xE9.Z"}));

TEST(NormalisePathRules, WindowsNamesRefuseWhatWindowsRefuses) {
  const std::string windows = "\"<>|:";
  for (const char* name : {"a\"b", "a<b", "a>b", "a|b", "ab:c", "c:a:b", "sub\\x|y\\a.opl"}) {
    EXPECT_EQ(Normalise(name, "WORK", windows).code, 64) << name;
  }
  // The drive's colon is no part of a name; DOS's own refusals are gone
  // there too.
  for (const char* name : {"c:a.opl", "a+b,c;d=e[f]", "My Program.opl", "z:\\a.opl"}) {
    EXPECT_TRUE(Normalise(name, "WORK", windows).path) << name;
  }
}

TEST(NormalisePathRules, APathHasNoLimitOfItsOwn) {
  // The host refuses what is too long for it; nothing is refused or cut here.
  const std::string deep = "d/" + std::string(300, 'D') + "/e";
  const std::string component(300, 'n');
  const Normalised result = Normalise(component, deep);
  ASSERT_TRUE(result.path) << "raised " << result.code;
  EXPECT_EQ(result.path->path.typed, "C:/" + deep + "/" + component);
}

TEST(NormalisePathRules, OnlyAWildcardInTheLastComponentIsMarked) {
  struct Case {
    const char* name;
    bool wildcard;
  };
  for (const Case& c : {Case{"*.opl", true}, Case{"a?c", true}, Case{"sub\\*.*", true}, Case{"*\\a.opl", false},
                        Case{"d?r/a.opl", false}, Case{"a*\\..\\b", false}, Case{"a.opl", false},
                        Case{"*.opl\\", false}, Case{"x\\*.opl\\.", false}, Case{"a\\*\\..", false}}) {
    const Normalised result = Normalise(c.name);
    ASSERT_TRUE(result.path) << c.name << " raised " << result.code;
    EXPECT_EQ(result.path->wildcard, c.wildcard) << c.name;
  }
  // The marks stay in the path.
  EXPECT_EQ(Normalise("sub\\*.?").path->path.upper, "C:/WORK/SUB/*.?");
}

TEST(NormalisePathRules, TheHostPathKeepsTheTypedCaseAndTheHostsDirectory) {
  const Normalised typed = Normalise("Sub\\MyFile.Txt");
  ASSERT_TRUE(typed.path);
  EXPECT_EQ(typed.path->path.upper, "C:/WORK/SUB/MYFILE.TXT");
  EXPECT_EQ(typed.path->path.typed, "C:/WORK/Sub/MyFile.Txt");

  const Normalised whole = Normalise("Music_converted_2");
  ASSERT_TRUE(whole.path);
  EXPECT_EQ(whole.path->path.typed, "C:/WORK/Music_converted_2");

  // The host spells its directory in its own case; only the compared path
  // folds it.
  const Normalised host = Normalise("..\\a.opl", "home/Work/Deep");
  ASSERT_TRUE(host.path);
  EXPECT_EQ(host.path->path.upper, "C:/HOME/WORK/A.OPL");
  EXPECT_EQ(host.path->path.typed, "C:/home/Work/a.opl");

  const Normalised drive = Normalise("c:x");
  ASSERT_TRUE(drive.path);
  EXPECT_EQ(drive.path->path.typed, "C:/WORK/x");
}

TEST(NormalisePathRules, TheCurrentDirectoryIsTakenWholeWhateverItsBytes) {
  // A '\' in a POSIX directory's name is no separator: "x\y" is one folder.
  const Normalised inside = Normalise("out.txt", "tmp/x\\y");
  ASSERT_TRUE(inside.path) << "raised " << inside.code;
  EXPECT_EQ(inside.path->path.typed, "C:/tmp/x\\y/out.txt");
  const Normalised up = Normalise("..\\out.txt", "tmp/x\\y");
  ASSERT_TRUE(up.path) << "raised " << up.code;
  EXPECT_EQ(up.path->path.typed, "C:/tmp/out.txt");

  // Bytes that a typed name may not hold do not stop a name below it.
  const Normalised odd = Normalise("a.opl", "tmp/a*b/c\x01|d", "|");
  ASSERT_TRUE(odd.path) << "raised " << odd.code;
  EXPECT_EQ(odd.path->path.typed, "C:/tmp/a*b/c\x01|d/a.opl");
  EXPECT_FALSE(odd.path->wildcard);
}

TEST(NormalisePathRules, TheRootAsCurrentDirectoryGivesOneSeparator) {
  const Normalised root = Normalise("a.opl", "");
  ASSERT_TRUE(root.path);
  EXPECT_EQ(root.path->path.upper, "C:/A.OPL");
  EXPECT_EQ(Normalise("..", "").code, 64);
}

// A '..' of today's forms on a host that resolves it in the file system
// stays for the kernel, even at the root; DOS's rule takes the component
// before it away, and the same host asked for it, or one that takes '..' on
// the name, still does.
TEST(NormalisePathRules, AParentIsLeftToTheHostWhereItsFileSystemTakesIt) {
  struct Case {
    std::string name;
    std::string kept;     // today's forms, on POSIX
    std::string onName;   // the DOS form, and Windows
  };
  const std::vector<Case> cases = {
      {"gone/..", "C:/WORK/gone/../", "C:/WORK/"},
      {"link\\..\\Far", "C:/WORK/link/../Far", "C:/WORK/Far"},
      {"../a.opl", "C:/WORK/../a.opl", "C:/a.opl"},
      {"/../x", "C:/../x", ""},
      {"a/./../b/", "C:/WORK/a/../b/", "C:/WORK/b/"},
  };
  for (const Case& c : cases) {
    for (const bool fileSystem : {true, false}) {
      for (const Parent parent : {Parent::kAsTheHostTakesIt, Parent::kOnTheName}) {
        FakePlatform fake;
        fake.parentInFileSystem = fileSystem;
        const bool kept = fileSystem && parent == Parent::kAsTheHostTakesIt;
        const std::string expected = kept ? c.kept : c.onName;
        const std::string shown = c.name + (fileSystem ? " on POSIX" : " on Windows") +
                                  (parent == Parent::kOnTheName ? ", DOS form" : ", today's forms");
        try {
          const NormalisedPath path = NormalisePath(c.name, fake, parent);
          EXPECT_EQ(path.path.typed, expected) << shown;
          EXPECT_EQ(path.path.upper, UpperCased(expected)) << shown;
        } catch (const Failure& failure) {
          EXPECT_EQ(expected, "") << shown;
          EXPECT_EQ(failure.code, 64) << shown;
        }
      }
    }
  }
}

// The DOS form's '..', on a host that resolves it in the file system, is the
// kernel's wherever a folder stands before it, and DOS's where the kernel
// has none to go up from (a missing name, a file); a host that takes '..'
// on the name is not asked at all.
TEST(NormalisePathRules, TheDosFormTakesAParentOnTheNameOnlyWhereTheKernelHasNoFolder) {
  struct Case {
    std::string name;
    std::string path;  // on POSIX; empty: refused with 64
    std::string onName;  // on Windows
  };
  const std::vector<Case> cases = {
      {"gone\\..\\x", "C:/WORK/x", "C:/WORK/x"},
      {"sub/../x", "C:/WORK/sub/../x", "C:/WORK/x"},
      {"sub/gone/../../x", "C:/WORK/sub/../x", "C:/WORK/x"},
      {"gone/deeper/../../x", "C:/WORK/x", "C:/WORK/x"},
      // A file: the kernel has no folder there, and DOS took it away.
      {"a.opl/../x", "C:/WORK/x", "C:/WORK/x"},
      // A '..' the kernel keeps is never taken away on the name.
      {"sub/./../../x", "C:/WORK/sub/../../x", "C:/x"},
      {"../x", "C:/WORK/../x", "C:/x"},
      {"/../x", "", ""},
  };
  for (const Case& c : cases) {
    for (const bool fileSystem : {true, false}) {
      FakePlatform fake;
      fake.AddDirectory("C:\\WORK\\SUB");
      fake.AddFile("C:\\WORK\\A.OPL", "");
      fake.parentInFileSystem = fileSystem;
      const std::string& expected = fileSystem ? c.path : c.onName;
      std::string shown = c.name;
      shown.append(fileSystem ? " on POSIX" : " on Windows");
      try {
        EXPECT_EQ(NormalisePath(c.name, fake, Parent::kOnTheNameWhereMissing).path.typed, expected) << shown;
      } catch (const Failure& failure) {
        EXPECT_EQ(expected, "") << shown;
        EXPECT_EQ(failure.code, 64) << shown;
      }
      if (!fileSystem) {
        EXPECT_EQ(fake.CallCount(FakePlatform::Call::kKindOf), 0) << shown;
      }
    }
  }
}

// Only a name the host says is missing is taken away: where it cannot tell
// (a folder it may not search), the kernel has the '..'.
TEST(NormalisePathRules, TheDosFormLeavesAParentToTheKernelWhereTheHostCannotTell) {
  FakePlatform fake;
  fake.parentInFileSystem = true;
  fake.faults = {{FakePlatform::Call::kKindOf, 1, Refusal{DosError::kAccessDenied}, std::nullopt}};
  EXPECT_EQ(NormalisePath("locked/../x", fake, Parent::kOnTheNameWhereMissing).path.typed, "C:/WORK/locked/../x");
}

}  // namespace
}  // namespace gleantxt
