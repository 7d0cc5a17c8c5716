// DOS names through a real drive letter and each drive's current directory:
// the same bytes from the Linux build (where the root is C:) and from the
// Windows build under Wine (where the host's root is Z:).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

// Two paragraphs, then the end mark; long enough for one whole block.
const std::string kSource = std::string(1, '\0') + std::string(37, 'H') + "Z" + "ONE\x06TWO\x06\x01" +
                            std::string(2000, '\0');
const std::string kLines = "ONE\r\nTWO\r\n";

// The drive that holds the host's root.
char RootDrive() { return UnderEmulator() ? 'Z' : 'C'; }

// A working directory that can be written out in a full path from the root,
// with a source in its folder SUB.
class ShortDir : public TempDir {
 public:
  ShortDir() {
    fs::create_directory(path() / "sub");
    Write("sub/prog.opl", kSource);
  }
  // The directory as a full DOS path from the root drive, with '\'.
  std::string Dos() const {
    std::string dos = std::string(1, RootDrive()) + ":";
    for (char byte : path().string()) dos += byte == '/' ? '\\' : byte;
    return dos;
  }
};

void ReplaceAll(std::string& word, const std::string& mark, const std::string& by) {
  for (std::size_t at = word.find(mark); at != std::string::npos; at = word.find(mark, at + by.size())) {
    word.replace(at, mark.size(), by);
  }
}

// A leading "D:" or "d:" becomes the root drive, "<dir>" the working
// directory's full DOS path and "<name>" its own name.
std::string Spell(std::string word, const ShortDir& dir) {
  ReplaceAll(word, "<dir>", dir.Dos());
  ReplaceAll(word, "<name>", dir.path().filename().string());
  if (word.size() >= 2 && word[1] == ':' && (word[0] == 'D' || word[0] == 'd')) {
    word[0] = word[0] == 'd' ? static_cast<char>(RootDrive() - 'A' + 'a') : RootDrive();
  }
  return word;
}

RunResult RunIn(const ShortDir& dir, const std::vector<std::string>& words) {
  std::vector<std::string> arguments;
  for (const std::string& word : words) arguments.push_back(Spell(word, dir));
  return RunGleantxt(arguments, dir.path());
}

struct NameCase {
  const char* name;
  std::vector<std::string> words;
  const char* created;  // the destination file, relative to the directory
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class WindowsPathConversionTest : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsPathConversionTest, WritesTheLines) {
  const NameCase& c = GetParam();
  ShortDir dir;
  dir.Write("abcdefghij", kSource);
  const RunResult result = RunIn(dir, c.words);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Read(c.created), kLines);
  EXPECT_EQ(dir.Read("sub/prog.opl"), kSource);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsPathConversionTest,
    testing::Values(NameCase{"Backslash", {"sub\\prog.opl", "out.txt"}, "out.txt"},
                    NameCase{"AnyCase", {"SUB\\Prog.Opl", "OUT.TXT"}, "OUT.TXT"},
                    NameCase{"DotAndDotDot", {".\\sub\\.\\..\\sub\\prog.opl", "sub\\..\\out.txt"}, "out.txt"},
                    NameCase{"LongNames", {"abcdefghij", "longdestname"}, "longdestname"},
                    NameCase{"DriveRelative", {"d:sub\\prog.opl", "D:out.txt"}, "out.txt"},
                    NameCase{"DriveRelativeDotDot", {"d:..\\<name>\\sub\\prog.opl", "out.txt"}, "out.txt"},
                    NameCase{"FullPath", {"<dir>\\SUB\\PROG.OPL", "<dir>\\out.txt"}, "out.txt"},
                    NameCase{"FullPathWithoutDrive", {"\\tmp\\<name>\\sub\\prog.opl", "out.txt"}, "out.txt"},
                    NameCase{"FullPathDotDot", {"<dir>\\sub\\..\\sub\\prog.opl", "sub\\..\\out.txt"}, "out.txt"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::vector<std::string> words;
  std::string errors;
  int status;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class WindowsPathRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(WindowsPathRefusalTest, SaysWhyAndWritesNothing) {
  const RefusalCase& c = GetParam();
  ShortDir dir;
  const RunResult result = RunIn(dir, c.words);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(dir.Read("sub/prog.opl"), kSource);
  EXPECT_FALSE(dir.Has("out.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsPathRefusalTest,
    testing::Values(
        RefusalCase{"MissingSource", {"missing.opl", "out.txt"}, "File not found - MISSING.OPL\r\n", 53},
        RefusalCase{"MissingSourceDirectory", {"nodir\\prog.opl", "out.txt"},
                    "Error 76 - Path not found - NODIR\\PROG.OPL\r\n", 76},
        RefusalCase{"DestinationInMissingDirectory", {"sub\\prog.opl", "nodir\\out.txt"},
                    "Error 76 - Path not found - NODIR\\OUT.TXT\r\n", 76},
        RefusalCase{"DestinationIsSourceInAnotherCase", {"sub\\prog.opl", "SUB\\PROG.OPL"},
                    "File already open - SUB\\PROG.OPL\r\n", 55},
        RefusalCase{"DestinationIsSourceThroughDotDot", {"sub\\prog.opl", ".\\sub\\..\\sub\\prog.opl"},
                    "File already open - SUB\\PROG.OPL\r\n", 55},
        RefusalCase{"DestinationIsSourceOnTheDrive", {"sub\\prog.opl", "d:sub\\prog.opl"},
                    "File already open - SUB\\PROG.OPL\r\n", 55},
        // Spelt with a '/' the two paths differ: only the file's identity tells.
        RefusalCase{"DestinationIsSourceBehindSlash", {"sub\\prog.opl", "<dir>\\sub/prog.opl"},
                    "File already open - SUB\\PROG.OPL\r\n", 55},
        RefusalCase{"Wildcard", {"sub\\*.opl", "out.txt"}, "Bad file name - SUB\\*.OPL\r\n", 64},
        RefusalCase{"MissingDriveCurrentDirectory", {"q:prog.opl", "out.txt"},
                    "Error 68 - Device unavailable - Q:PROG.OPL\r\n", 68},
        RefusalCase{"SourceOnMissingDrive", {"q:\\prog.opl", "out.txt"}, "File not found - Q:\\PROG.OPL\r\n", 53},
        RefusalCase{"DestinationOnMissingDrive", {"sub\\prog.opl", "q:\\out.txt"}, "Too many files\r\n", 67},
        RefusalCase{"KeyboardAsSource", {"kybd:", "out.txt"}, "Error 54 - Device cannot be used there - KYBD:\r\n",
                    54},
        RefusalCase{"PipeAsDestination", {"sub\\prog.opl", "pipe:"}, "Error 68 - Device unavailable - PIPE:\r\n",
                    68}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(WindowsPathTest, ConsoleDestinationIsStandardOutput) {
  ShortDir dir;
  const RunResult result = RunIn(dir, {"sub\\prog.opl", "cons:"});
  EXPECT_EQ(result.output, kLines);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// An argument is one word on every host: POSIX hands the arguments over as
// they are, Windows a command line in which an argument holding a blank
// stands in quotes, which its own rules take away again.
TEST(WindowsPathTest, AnArgumentHoldingABlankIsOneWord) {
  ShortDir dir;
  const RunResult result = RunIn(dir, {"x y", "out.txt"});
  EXPECT_EQ(result.errors, "File not found - X Y\r\n");
  EXPECT_EQ(result.exitStatus, 53);
}

// Past Windows' MAX_PATH of 260 characters, from the root and relative.
TEST(WindowsPathTest, PathLongerThanMaxPath) {
  ShortDir dir;
  const std::string deep = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
  fs::create_directories(dir.path() / deep);
  dir.Write(deep + "/prog.opl", kSource);
  std::string dos = deep;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  ASSERT_GT(dir.Dos().size() + dos.size(), 300U);
  const RunResult result = RunIn(dir, {"<dir>\\" + dos + "\\prog.opl", dos + "\\out.txt"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Read(deep + "/out.txt"), kLines);
}

// A capital gamma is in the console's code page (437 under Wine) but not in
// the ANSI one (1252): typed, opened, created and shown, it stays itself.
// Windows shows it as the console's byte 0xE2, POSIX as its UTF-8 bytes.
TEST(WindowsPathTest, NameOutsideTheAnsiCodePage) {
  ShortDir dir;
  dir.Write("\u0393amma.opl", kSource);
  const RunResult converted = RunIn(dir, {"\u0393amma.opl", "\u0393amma.txt"});
  EXPECT_EQ(converted.errors, "");
  EXPECT_EQ(converted.exitStatus, 0);
  EXPECT_EQ(dir.Read("\u0393amma.txt"), kLines);

  const std::string gamma = UnderEmulator() ? "\xE2" : "\u0393";
  const RunResult missing = RunIn(dir, {"\u0393.opl", "out.txt"});
  EXPECT_EQ(missing.errors, "File not found - " + gamma + ".OPL\r\n");
  EXPECT_EQ(missing.exitStatus, 53);
}

// Cyrillic is in neither of Wine's code pages: the working directory's name
// cannot be spelt on the program's side, and relative names are still found
// in it. A typed name that cannot be spelt opens nothing.
TEST(WindowsPathTest, WorkingDirectoryOutsideTheCodePage) {
  ShortDir dir;
  const std::string folder = "\u0433\u043B\u0434\u0438\u0440";
  fs::create_directory(dir.path() / folder);
  dir.Write(folder + "/prog.opl", kSource);
  const fs::path inside = dir.path() / folder;
  for (const char* destination : {"out.txt", "..\\up.txt", ".\\sub\\..\\same.txt"}) {
    const RunResult result = RunGleantxt({"prog.opl", destination}, inside);
    EXPECT_EQ(result.errors, "") << destination;
    EXPECT_EQ(result.exitStatus, 0) << destination;
  }
  EXPECT_EQ(dir.Read(folder + "/out.txt"), kLines);
  EXPECT_EQ(dir.Read("up.txt"), kLines);
  EXPECT_EQ(dir.Read(folder + "/same.txt"), kLines);

  // Spelt alike on the program's side, but another folder.
  const std::string other = "\u0430\u0431\u0432\u0433\u0434";
  fs::create_directory(dir.path() / other);
  const RunResult typed = RunGleantxt({"prog.opl", "..\\" + other + "\\x.txt"}, inside);
  EXPECT_FALSE(dir.Has(folder + "/x.txt"));
  if (UnderEmulator()) {
    EXPECT_EQ(typed.errors, "Error 76 - Path not found - ..\\?????\\X.TXT\r\n");
    EXPECT_EQ(typed.exitStatus, 76);
  } else {
    EXPECT_EQ(dir.Read(other + "/x.txt"), kLines);
  }
}

TEST(WindowsPathTest, ReadOnlyDestinationIsRefusedAndKept) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes a read-only file all the same";
  ShortDir dir;
  dir.Write("out.txt", "KEEP");
  fs::permissions(dir.path() / "out.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult file = RunIn(dir, {"sub\\prog.opl", "out.txt"});
  EXPECT_EQ(file.errors, "Error 75 - Access denied - OUT.TXT\r\n");
  EXPECT_EQ(file.exitStatus, 75);
  EXPECT_EQ(dir.Read("out.txt"), "KEEP");

  fs::create_directory(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(RunIn(dir, {"sub\\prog.opl", "locked\\out.txt"}).errors, "Error 75 - Access denied - LOCKED\\OUT.TXT\r\n");
  EXPECT_FALSE(dir.Has("locked/out.txt"));
}

}  // namespace
}  // namespace gleantxt::e2e
