// Names as today's hosts give them, on the real program: paths with '/',
// absolute paths from the root, long names, names with blanks and with the
// bytes only DOS refused, the working directory whatever its depth and its
// name, and the source never written through any second name of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/ParagraphCases.h"
#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

using cases::TwoParagraphs;

// The source that Tree::Add writes by default, with the text a conversion must make of it: each
// paragraph becomes a line ended by CR LF. The two constants have to change together.
const std::string kSource = TwoParagraphs("PROC main:", "ENDP");
const std::string kLines = "PROC main:\r\nENDP\r\n";

// Folds the bytes in order into 64 bits, letting the product wrap modulo 2^64, so both the values
// and their positions count. Reading through unsigned char keeps bytes from 0x80 up from being
// sign-extended into the high bits. No bytes at all give the starting value.
std::uint64_t Checksum(const std::string& bytes) {
  std::uint64_t sum = 14695981039346656037ULL;
  for (unsigned char byte : bytes) sum = (sum ^ byte) * 1099511628211ULL;
  return sum;
}

// A run that converted without a word on either stream.
testing::AssertionResult Clean(const RunResult& result) {
  // All three must hold. The failure carries all three values, because EXPECT_TRUE alone would
  // only print that the result was false.
  if (result.output.empty() && result.errors.empty() && result.exitStatus == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "exit status " << result.exitStatus << ", output \"" << result.output
                                     << "\", errors \"" << result.errors << '"';
}

// The drive that holds the host's root: C: here, Z: under Wine.
char RootDrive() { return UnderEmulator() ? 'Z' : 'C'; }

// Replaces in place, from left to right. The search resumes behind the inserted text, so a
// replacement that contains the mark is not expanded again. The mark must not be empty: an empty
// one is found at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& mark, const std::string& by) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
    text.replace(at, mark.size(), by);
  }
}

// A temporary directory with a tree in it. In arguments "<dir>" stands for
// its absolute path, "<name>" for its own name and "<root>" for the drive
// of the host's root.
class Tree : public TempDir {
 public:
  // A name ending in '/' is a folder; folders on the way are made.
  void Add(const std::string& name, const std::string& bytes = kSource) const {
    // The name must not be empty, since back() needs a last character. For a folder the bytes are
    // ignored.
    if (name.back() == '/') {
      fs::create_directories(path() / name);
      return;
    }
    // For a plain name such as "prog.opl" the parent is the temporary directory itself, which
    // exists already, and the call changes nothing.
    fs::create_directories((path() / name).parent_path());
    Write(name, bytes);
  }
  // Works on its own copy, so the words of a case stay as written. On a POSIX host "<dir>" brings
  // its own leading '/': with the directory /tmp/t1, "<root>:<dir>/x.opl" becomes
  // "C:/tmp/t1/x.opl", and "<root>:/<dir>/x.txt" gets a doubled slash, which the program has to
  // accept.
  std::string Spell(std::string word) const {
    ReplaceAll(word, "<dir>", path().string());
    ReplaceAll(word, "<name>", name());
    ReplaceAll(word, "<root>", std::string(1, RootDrive()));
    return word;
  }
  // Every word goes through Spell first. With an empty "in" the joined path is still the tree's
  // own directory, so the program starts at the top of the tree unless a folder is given.
  RunResult Run(const std::vector<std::string>& words, const std::string& in = "") const {
    std::vector<std::string> arguments;
    for (const std::string& word : words) arguments.push_back(Spell(word));
    return RunGleantxt(arguments, path() / in);
  }
  // Every file and folder below, folders with a '/', links as links.
  std::set<std::string> Everything() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path())) {
      const std::string name = fs::relative(entry.path(), path()).string();
      names.insert(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    return names;
  }
};

// --- Conversions ----------------------------------------------------------------

// kPosix: a host whose disks tell case apart; kWindows: one whose disks fold
// it (Windows, under Wine here).
enum class Host { kAny, kPosix, kWindows };

// Filled by position in the list below, so a new field belongs at the end with a default, or every
// case shifts.
struct ConversionCase {
  const char* name;
  std::vector<std::string> tree;       // made before the run, each a copy of the source
  std::vector<std::string> arguments;
  // Spelled as it must stand on disk, which can differ from the argument: "OUT.TXT" typed over an
  // existing "Out.Txt" keeps the old spelling, and "Out.Txt" is expected here.
  std::string created;                 // the destination, below the directory
  std::string in{};                    // the working directory, below the directory
  Host host = Host::kAny;
  // May include the destination itself, to test overwriting; that one entry is then exempt from
  // staying as it is.
  std::map<std::string, std::string> others{};  // files of other bytes that stay as they are
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failure then shows the case's name instead of a dump of the object.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class LongNameConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(LongNameConversionTest, WritesTheLinesUnderTheNameAsTyped) {
  const ConversionCase& c = GetParam();
  if (UnderEmulator() && c.host == Host::kPosix) GTEST_SKIP() << "a POSIX name";
  if (!UnderEmulator() && c.host == Host::kWindows) GTEST_SKIP() << "Windows' disks fold case";
  Tree tree;
  for (const std::string& name : c.tree) tree.Add(name);
  for (const auto& [name, bytes] : c.others) tree.Add(name, bytes);
  std::set<std::string> expected = tree.Everything();
  expected.insert(c.created);

  EXPECT_TRUE(Clean(tree.Run(c.arguments, c.in)));
  EXPECT_EQ(tree.Read(c.created), kLines);
  // Nothing else was created, and nothing else written.
  EXPECT_EQ(tree.Everything(), expected);
  for (const std::string& name : c.tree) {
    if (name.back() != '/' && name != c.created) {
      EXPECT_EQ(tree.Read(name), kSource) << name;
    }
  }
  for (const auto& [name, bytes] : c.others) {
    if (name != c.created) {
      EXPECT_EQ(tree.Read(name), bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNameConversionTest,
    testing::Values(
        // Paths with '/', relative and from the root: names, not switches.
        ConversionCase{"SlashRelative", {"psion/opl/music.opl", "out/"}, {"psion/opl/music.opl", "out/music.txt"},
                       "out/music.txt"},
        ConversionCase{"DotSlash", {"x.opl"}, {"./x.opl", "./x.txt"}, "x.txt"},
        ConversionCase{"DotDotSlash", {"x.opl", "sub/"}, {"../x.opl", "../sub/x.txt"}, "sub/x.txt", "sub"},
        ConversionCase{"FromTheRoot", {"psion/prog.opl"}, {"<dir>/psion/prog.opl", "<dir>/prog.txt"},
                       "prog.txt"},
        ConversionCase{"FromTheRootAfterDashDash", {"psion/prog.opl"}, {"--", "<dir>/psion/prog.opl", "prog.txt"},
                       "prog.txt"},
        ConversionCase{"FromTheRootThroughDotDot", {"x/music.opl"},
                       {"/boot/../<dir>/x/music.opl", "/tmp/./<name>/out.txt"}, "out.txt"},
        ConversionCase{"DriveAndSlash", {"psion/x.opl"}, {"<root>:<dir>/psion/x.opl", "<root>:/<dir>/x.txt"},
                       "x.txt"},
        ConversionCase{"BackslashesStillSeparate", {"sub/prog.opl"}, {"sub\\prog.opl", ".\\sub\\..\\out.txt"},
                       "out.txt"},
        // Long names, never cut, for the source, the destination and folders.
        ConversionCase{"LongSource", {"Calculator-v2.opl"}, {"Calculator-v2.opl", "calc.txt"}, "calc.txt"},
        ConversionCase{"LongNameWithoutADot", {"opldev_TESTOPX2"}, {"opldev_TESTOPX2", "opldev.txt"},
                       "opldev.txt"},
        ConversionCase{"LongDestination", {"music.opl"}, {"music.opl", "music.text"}, "music.text"},
        ConversionCase{"LongFolders", {"psion_programs_2024/Calculator-v2.opl", "converted_output_folder/"},
                       {"psion_programs_2024/Calculator-v2.opl", "converted_output_folder/Calculator-v2.txt"},
                       "converted_output_folder/Calculator-v2.txt"},
        ConversionCase{"SecondDotAndLeadingDot", {".hidden.source.opl"}, {".hidden.source.opl", ".out.put.txt"},
                       ".out.put.txt"},
        ConversionCase{"LongNameNextToItsShortForm", {"prog.opl"}, {"prog.opl", "paper.texinfo"}, "paper.texinfo",
                       "", Host::kAny, {{"paper.tex", "an unrelated paper"}, {"PAPER~1.TEX", "another one"}}},
        // A source's letters match whatever their case, exact first, long
        // or 8.3, and so do the folders on the way.
        ConversionCase{"SourceInAnotherCase", {"PROG.OPL"}, {"prog.opl", "out.txt"}, "out.txt"},
        ConversionCase{"FolderInAnotherCase", {"prog.opl", "Out/"}, {"prog.opl", "OUT/x.txt"}, "Out/x.txt"},
        // A destination is the file of exactly the name typed where the disk
        // tells case apart: another that differs in case keeps its bytes,
        // a Program editor file too, which is not even opened.
        ConversionCase{"DestinationInAnotherCaseIsANewFile", {"Music.opl"}, {"Music.opl", "NOTES.TXT"}, "NOTES.TXT",
                       "", Host::kPosix, {{"notes.txt", "notes\n"}}},
        ConversionCase{"ProgramInAnotherCaseIsNeverOpened", {"src.opl"}, {"src.opl", "MUSIC.opl"}, "MUSIC.opl", "",
                       Host::kPosix, {{"Music.OPL", TwoParagraphs("REM a program", "ENDP")}}},
        ConversionCase{"DestinationInAnotherCaseOnAFoldingDisk", {"PROG.OPL"}, {"prog.opl", "OUT.TXT"}, "Out.Txt",
                       "", Host::kWindows, {{"Out.Txt", "old"}}},
        ConversionCase{"LongNameInAnotherCase", {"Calculator-V2.OPL", "Long_Folder/"},
                       {"calculator-v2.opl", "LONG_FOLDER/Result_File.txt"}, "Long_Folder/Result_File.txt"},
        ConversionCase{"ExactCaseFirst", {"MUSIC.OPL"}, {"MUSIC.OPL", "music_out.txt"}, "music_out.txt", "",
                       Host::kPosix, {{"Music.opl", TwoParagraphs("NOT", "THIS ONE")}}},
        // Bytes only DOS refused.
        ConversionCase{"BytesOnlyDosRefused", {"a+b,c;d=e[f].opl"}, {"a+b,c;d=e[f].opl", "x=y[1].txt"},
                       "x=y[1].txt"},
        // Blanks, inside and at the ends of a name, one argument each.
        ConversionCase{"Blanks", {"My Programs/My Program.opl"}, {"My Programs/My Program.opl", "my prog.txt"},
                       "my prog.txt"},
        ConversionCase{"BlanksAroundTheWords", {"My Program.opl"}, {" My Program.opl ", "\tout put.txt"},
                       "out put.txt"},
        ConversionCase{"BytesWindowsRefuses", {"a\"b<c>d|e.opl"}, {"a\"b<c>d|e.opl", "out:1.txt"}, "out:1.txt",
                       "", Host::kPosix}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// Both destinations begin with the eight bytes "Music_co". Cut to that length, the second run
// would land on the first file, so the two sources carry different text to show which run wrote
// which file.
TEST(LongNameTest, TwoLongDestinationsSharingEightBytesAreTwoFiles) {
  Tree tree;
  tree.Add("first.opl", TwoParagraphs("FIRST", "ONE"));
  tree.Add("second.opl", TwoParagraphs("SECOND", "TWO"));
  EXPECT_TRUE(Clean(tree.Run({"first.opl", "Music_converted"})));
  EXPECT_TRUE(Clean(tree.Run({"second.opl", "Music_converted_2"})));
  EXPECT_EQ(tree.Everything(),
            (std::set<std::string>{"first.opl", "second.opl", "Music_converted", "Music_converted_2"}));
  EXPECT_EQ(tree.Read("Music_converted"), "FIRST\r\nONE\r\n");
  EXPECT_EQ(tree.Read("Music_converted_2"), "SECOND\r\nTWO\r\n");
}

// Each name gets a fresh tree, so a file left by one round cannot hide or upset the next. The same
// names must be refused on one host and work as ordinary file names on the other.
TEST(LongNameTest, WhatWindowsRefusesInANameIsRefusedThereOnly) {
  for (const char* destination : {"out|1.txt", "out:1.txt", "a<b>.txt"}) {
    Tree tree;
    tree.Add("prog.opl");
    const RunResult result = tree.Run({"prog.opl", destination});
    if (UnderEmulator()) {
      std::string word = destination;
      // The message shows the name in capitals, so the expected word is raised the same way: only
      // a to z change, whatever the locale. "out|1.txt" becomes "OUT|1.TXT".
      for (char& byte : word) byte = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
      EXPECT_EQ(result.errors, "Bad file name - " + word + "\r\n");
      EXPECT_EQ(result.exitStatus, 64);
      EXPECT_EQ(tree.Everything(), std::set<std::string>{"prog.opl"});
    } else {
      EXPECT_TRUE(Clean(result)) << destination;
      EXPECT_EQ(tree.Read(destination), kLines);
    }
  }
}

// --- The working directory ------------------------------------------------------

TEST(LongNameTest, ADeepWorkingDirectoryTakesRelativeNames) {
  Tree tree;
  // Three names of 60 bytes and two separators make 182 bytes, before the path of the temporary
  // directory is added.
  const std::string deep = std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c');
  tree.Add(deep + "/music.opl");
  // Guards the premise: if the folder were not this deep, the runs below would pass without
  // testing anything, so the test stops here.
  ASSERT_GT((tree.path() / deep).string().size(), 129U);
  EXPECT_TRUE(Clean(tree.Run({"music.opl", "music.txt"}, deep)));
  EXPECT_EQ(tree.Read(deep + "/music.txt"), kLines);
  // The source climbs out of the deepest folder and back in by name, while "../up.txt" stays one
  // level up and so lands in the folder of b's.
  EXPECT_TRUE(Clean(tree.Run({"..\\" + std::string(60, 'c') + "\\music.opl", "../up.txt"}, deep)));
  EXPECT_EQ(tree.Read(std::string(60, 'a') + "/" + std::string(60, 'b') + "/up.txt"), kLines);
}

TEST(LongNameTest, AWorkingDirectoryWithABackslashInItsNameIsOneFolder) {
  if (UnderEmulator()) GTEST_SKIP() << "a '\\' in a folder's name is a POSIX matter";
  Tree tree;
  // On a POSIX host the backslash is an ordinary byte of the name, so this makes one folder called
  // "x\y". In an argument, by contrast, the program takes a backslash as a separator.
  tree.Add("x\\y/prog.opl");
  tree.Add("x/y/");  // where a split name would land
  EXPECT_TRUE(Clean(tree.Run({"prog.opl", "out.txt"}, "x\\y")));
  EXPECT_EQ(tree.Read("x\\y/out.txt"), kLines);
  // The full listing proves that out.txt went into the one folder and that "x/y/" stayed empty.
  EXPECT_EQ(tree.Everything(), (std::set<std::string>{"x\\y/", "x\\y/prog.opl", "x\\y/out.txt", "x/", "x/y/"}));
  // '..' leaves that one folder.
  EXPECT_TRUE(Clean(tree.Run({"prog.opl", "..\\up.txt"}, "x\\y")));
  // Had the name been split in two, '..' would have led only to "x/" and the file would be there
  // instead of at the top.
  EXPECT_EQ(tree.Read("up.txt"), kLines);
}

// --- A second name of the source ------------------------------------------------

struct SameFileCase {
  const char* name;
  // The source has to be the word before the last, because the test takes the name for the
  // expected message from that place.
  std::vector<std::string> arguments;
  bool links = false;  // needs links, which only POSIX makes here
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.name; }

class LongNameSameFileTest : public testing::TestWithParam<SameFileCase> {};

// Each case names one file twice, by spelling, by path or by a link. The program must notice
// before it opens the destination for writing, since emptying that file would destroy the source;
// the checksum shows that its bytes survived.
TEST_P(LongNameSameFileTest, IsAlreadyOpenAndTheSourceKeepsItsChecksum) {
  const SameFileCase& c = GetParam();
  if (UnderEmulator() && c.links) GTEST_SKIP() << "links are a POSIX matter";
  Tree tree;
  const std::string source = "Psion Programs/Calculator v2.opl";
  tree.Add(source);
  if (c.links) {
    // The source has to exist before this call, since a hard link is a second directory entry for
    // the same file. The symbolic links below have relative targets, which are resolved from the
    // link's own folder and so stay inside the tree.
    fs::create_hard_link(tree.path() / source, tree.path() / "hard link to the calculator");
    fs::create_symlink("Psion Programs/Calculator v2.opl", tree.path() / "calculator.link");
    fs::create_directory_symlink("Psion Programs", tree.path() / "programs");
  }
  const std::set<std::string> before = tree.Everything();
  const std::uint64_t sum = Checksum(tree.Read(source));

  const RunResult result = tree.Run(c.arguments);
  // Spelled out before the capitals are applied: a raised "<NAME>" would no longer match its mark.
  // The message names the source as typed, not the destination and not the target of a link, so
  // "calculator.link" is expected as "CALCULATOR.LINK".
  std::string sourceWord = tree.Spell(c.arguments[c.arguments.size() - 2]);
  for (char& byte : sourceWord) byte = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "File already open - " + sourceWord + "\r\n");
  EXPECT_EQ(result.exitStatus, 55);
  EXPECT_EQ(Checksum(tree.Read(source)), sum);
  EXPECT_EQ(tree.Everything(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNameSameFileTest,
    testing::Values(
        SameFileCase{"OtherCase", {"Psion Programs/Calculator v2.opl", "PSION PROGRAMS/CALCULATOR V2.OPL"}},
        SameFileCase{"SlashAndBackslash", {"Psion Programs/Calculator v2.opl", "Psion Programs\\Calculator v2.opl"}},
        SameFileCase{"ThroughDotDot",
                     {"Psion Programs/Calculator v2.opl", "./Psion Programs/../Psion Programs/calculator V2.opl"}},
        SameFileCase{"FromTheRoot", {"Psion Programs/Calculator v2.opl", "<dir>/Psion Programs/Calculator v2.opl"}},
        SameFileCase{"RootAgainstRelative",
                     {"/tmp/<name>/Psion Programs/Calculator v2.opl", "Psion Programs/Calculator v2.opl"}},
        SameFileCase{"HardLink", {"Psion Programs/Calculator v2.opl", "hard link to the calculator"}, true},
        SameFileCase{"SymbolicLink", {"Psion Programs/Calculator v2.opl", "calculator.link"}, true},
        SameFileCase{"SymbolicLinkAsTheSource", {"calculator.link", "Psion Programs/Calculator v2.opl"}, true},
        SameFileCase{"ThroughALinkedFolder", {"Psion Programs/Calculator v2.opl", "PROGRAMS/Calculator v2.opl"},
                     true}),
    [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });

// --- Refusals ------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  // Compared byte for byte, with the name in capitals and the closing CR LF.
  std::string errors;
  int exitStatus;
  Host host = Host::kAny;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class LongNameRefusalTest : public testing::TestWithParam<RefusalCase> {};

// One valid source is always present, so a refusal is due to the words of the case and not to an
// empty folder. Listing and source are compared afterwards, because a refused run must neither
// leave an empty destination nor touch its input.
TEST_P(LongNameRefusalTest, SaysWhyAndWritesNothing) {
  const RefusalCase& c = GetParam();
  if (UnderEmulator() && c.host != Host::kAny) GTEST_SKIP() << "not a Windows name";
  Tree tree;
  tree.Add("Calculator-v2.opl");
  const std::set<std::string> before = tree.Everything();
  const RunResult result = tree.Run(c.arguments);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(tree.Everything(), before);
  EXPECT_EQ(tree.Read("Calculator-v2.opl"), kSource);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNameRefusalTest,
    testing::Values(
        // Found under its whole name or not at all: no 8.3 form stands in.
        RefusalCase{"MissingLongSource", {"Calculator-v3.opl", "out.txt"}, "File not found - CALCULATOR-V3.OPL\r\n", 53},
        RefusalCase{"LongMissingFolder", {"Calculator-v2.opl", "converted_output_folder/x.txt"},
                    "Error 76 - Path not found - CONVERTED_OUTPUT_FOLDER/X.TXT\r\n", 76},
        RefusalCase{"WildcardInALongName", {"Calculator-v2.opl", "Calculator-*.txt"},
                    "Bad file name - CALCULATOR-*.TXT\r\n", 64},
        RefusalCase{"ControlByte", {"Calculator-v2.opl", "out\x01name.txt"}, "Bad file name - OUT\\x01NAME.TXT\r\n", 64},
        RefusalCase{"AboveTheRoot", {"Calculator-v2.opl", "/../out.txt"}, "Bad file name - /../OUT.TXT\r\n", 64}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt::e2e
