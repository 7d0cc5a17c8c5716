// The browser page's decisions about each file: the same names, statuses,
// texts and words as the target-folder form gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/ProgramFile.h"
#include "support/ProgramFiles.h"
#include "web/PageRun.h"

namespace gleantxt {
namespace {

struct PageCase {
  const char* title;
  std::string folder;
  std::string below;
  std::string bytes;
  std::string name;
  PageStatus status;
  std::string text;
  std::string message;
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.title; }

class PageFileTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageFileTest, GivesTheNameTheStatusTheTextAndTheWords) {
  const PageCase& c = GetParam();
  PageRun run;
  const PageFile file = run.Convert({c.folder, c.below, c.bytes});
  EXPECT_EQ(file.name, c.name);
  EXPECT_EQ(PageStatusWord(file.status), PageStatusWord(c.status));
  EXPECT_EQ(file.output, c.text);
  EXPECT_EQ(file.message, c.message);
}

const std::string kTwoLines = programs::Program({"PROC main:", "\tPRINT \"\xA3\""});
// The text states more bytes than the file holds: cut off inside its last
// paragraph.
const std::string kCutShort = kTwoLines.substr(0, kTwoLines.size() - 12);

INSTANTIATE_TEST_SUITE_P(
    Files, PageFileTest,
    testing::Values(
        PageCase{"a chosen program", "", "TESTOPX.OPL", kTwoLines, "TESTOPX.txt", PageStatus::kConverted,
                 "PROC main:\n\tPRINT \"\xC2\xA3\"\n", ""},
        PageCase{"a program in a folder keeps the folder's name", "psion", "sub/Music", kTwoLines, "psion/sub/Music.txt", PageStatus::kConverted,
                 "PROC main:\n\tPRINT \"\xC2\xA3\"\n", ""},
        PageCase{"a chosen file that is not a program", "", "notes.txt", "hello\n", "", PageStatus::kFailed, "",
                 "Not a Program editor file - notes.txt"},
        PageCase{"another file in a folder", "psion", "notes.txt", "hello\n", "", PageStatus::kSkipped, "",
                 "Skipped - psion/notes.txt: not a Psion file"},
        PageCase{"an empty file in a folder", "psion", "Empty", "", "", PageStatus::kSkipped, "",
                 "Skipped - psion/Empty: not a Psion file"},
        PageCase{"a program cut short keeps its whole lines", "psion", "Cut", kCutShort, "psion/Cut.txt",
                 PageStatus::kKeptDamaged, "PROC main:\n",
                 "Source ends before its stated length - psion/Cut: text kept as far as the program goes"},
        PageCase{"bytes with no character", "", "Pic", programs::Program({"A\x81" "B"}), "Pic.txt",
                 PageStatus::kConverted, "AB\n", "Bytes with no character left out: 1 - Pic"}));

class PageProgramTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageProgramTest, GivesTheProgramsNameTheStatusTheBytesAndTheWords) {
  const PageCase& c = GetParam();
  PageRun run;
  const PageFile file = run.ToProgram({c.folder, c.below, c.bytes});
  EXPECT_EQ(file.name, c.name);
  EXPECT_EQ(PageStatusWord(file.status), PageStatusWord(c.status));
  EXPECT_EQ(file.output, c.text);
  EXPECT_EQ(file.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PageProgramTest,
    testing::Values(
        PageCase{"a chosen text", "", "Music.txt", "PROC main:\n\tPRINT \"\xC2\xA3\"\n", "Music",
                 PageStatus::kConverted, ProgramFile(programs::Text({"PROC main:", "\tPRINT \"\xA3\""})), ""},
        PageCase{"a chosen text without the ending keeps its name", "", "notes", "REM\n", "notes",
                 PageStatus::kConverted, ProgramFile(programs::Text({"REM"})), ""},
        PageCase{"a text in a folder", "texts", "sub/A.TXT", "REM\r\n", "texts/sub/A", PageStatus::kConverted,
                 ProgramFile(programs::Text({"REM"})), ""},
        PageCase{"another file in a folder", "texts", "sub/picture.png", "REM\n", "", PageStatus::kSkipped, "",
                 "Skipped - texts/sub/picture.png: not a NAME.txt text"},
        PageCase{"a program given as a text", "", "Music.txt", programs::Program({"REM"}), "", PageStatus::kFailed, "",
                 "Already a Program editor file - Music.txt"},
        PageCase{"a character no program holds", "texts", "t.txt", "REM\nA \xE2\x9C\x93\n", "", PageStatus::kFailed,
                 "", "Character a program cannot hold - U+2713, texts/t.txt, line 2, column 3"},
        PageCase{"bytes that are no UTF-8", "", "t.txt", "REM \xFF\n", "", PageStatus::kFailed, "",
                 "Not UTF-8 - t.txt, line 1, column 5"}));

TEST(PageRunTest, TwoTextsOfOneNameGoToTheFirstInTheOrderOfTheRun) {
  const std::string program = programs::Program({"REM"});
  const std::vector<PageSource> sources = {
      {"psion", "music.opl", program}, {"psion", "Music", "not a program"}, {"psion", "MUSIC", program},
      {"psion", "Music.OPL", program}};
  PageRun run;
  std::vector<PageFile> files;
  for (const std::size_t i : PageOrder(sources)) files.push_back(run.Convert(sources[i]));
  // Byte order: upper case first. The non-program claims no name.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].name, "psion/MUSIC.txt");
  EXPECT_EQ(files[1].status, PageStatus::kSkipped);
  EXPECT_EQ(files[2].message, "Two sources for one destination - psion/MUSIC, psion/Music.OPL");
  EXPECT_EQ(files[3].message, "Two sources for one destination - psion/MUSIC, psion/music.opl");
  EXPECT_EQ(files[3].status, PageStatus::kFailed);
}

TEST(PageRunTest, TheOrderIsTheWalksFolderByFolder) {
  const std::vector<PageSource> sources = {
      {"", "b", ""}, {"a", "x.opl", ""}, {"a", "sub/z", ""}, {"a", "sub.opl", ""}, {"", "A", ""}, {"a", "Sub/y", ""}};
  // "sub" is walked where it stands among "a"'s entries, before "sub.opl";
  // the chosen names in byte order, "A" before "a" before "b".
  EXPECT_EQ(PageOrder(sources), (std::vector<std::size_t>{4, 5, 2, 3, 1, 0}));
}

TEST(PageRunTest, AZipsEntriesGoBelowAFolderOfItsNameAndAreNamedAsItSpellsThem) {
  struct EntryCase {
    PageSource zip;
    const char* name;
    PageEntry entry;
  };
  const std::vector<EntryCase> cases = {
      {{"", "backup.zip", ""}, "./sub/Music", {"backup", "sub/Music", "backup.zip/./sub/Music", false}},
      {{"psion", "old/Backup.ZIP", ""}, "Music", {"psion", "old/Backup/Music", "psion/old/Backup.ZIP/Music", false}},
      {{"", "backup.zip", ""}, "../up", {"backup", "../up", "backup.zip/../up", true}},
      {{"", "backup.zip", ""}, "/etc/passwd", {"backup", "/etc/passwd", "backup.zip//etc/passwd", true}},
      {{"", "backup.zip", ""}, "./", {"backup", "", "backup.zip/./", true}},
      // A name in CP437, as an old Windows zipped it, read as the command
      // line reads it, in its path and its messages alike.
      {{"", "backup.zip", ""}, "Docs/M\x81sik", {"backup", "Docs/M\xC3\xBCsik", "backup.zip/Docs/M\xC3\xBCsik", false}},
  };
  for (const EntryCase& c : cases) {
    const PageEntry entry = EntryOf(c.zip, c.name);
    EXPECT_EQ(entry.folder, c.entry.folder) << c.name;
    EXPECT_EQ(entry.below, c.entry.below) << c.name;
    EXPECT_EQ(entry.shown, c.entry.shown) << c.name;
    EXPECT_EQ(entry.outside, c.entry.outside) << c.name;
  }
  PageRun run;
  EXPECT_EQ(run.BrokenArchive({"", "cut.zip", ""}).message, "Damaged archive - cut.zip");
}

// An entry's kind as the command line's zip library gives it: by the mode
// of a Unix-made entry, the folder bit of a DOS-made one, else by its name.
TEST(PageRunTest, AnEntrysKindIsReadFromTheSystemThatMadeIt) {
  struct KindCase {
    std::optional<unsigned> madeBy;
    std::uint32_t attributes;
    const char* name;
    PageEntryKind kind;
  };
  const std::vector<KindCase> cases = {
      {3, 0100644u << 16, "Music", PageEntryKind::kFile},
      {3, 0120777u << 16, "link", PageEntryKind::kLink},
      {3, 0040755u << 16, "sub", PageEntryKind::kFolder},
      {3, 0020644u << 16, "tty", PageEntryKind::kOther},
      {3, 0060644u << 16, "disk", PageEntryKind::kOther},
      {3, 0140644u << 16, "socket", PageEntryKind::kOther},
      // As the command line's library reads it.
      {3, 0010644u << 16, "fifo", PageEntryKind::kFile},
      // No type in the mode: a file, or a folder by its name.
      {3, 0644u << 16, "plain", PageEntryKind::kFile},
      {3, 0100644u << 16, "sub/", PageEntryKind::kFolder},
      {0, 0x10, "SUB", PageEntryKind::kFolder},
      {0, 0x20 | (0120777u << 16), "DOSLINK", PageEntryKind::kFile},
      // A system whose attributes say nothing known: none of them read.
      {19, 0120777u << 16, "mac", PageEntryKind::kFile},
      {std::nullopt, 0, "met", PageEntryKind::kFile},
      {std::nullopt, 0, "met/", PageEntryKind::kFolder},
  };
  for (const KindCase& c : cases) EXPECT_EQ(EntryKindOf(c.madeBy, c.attributes, c.name), c.kind) << c.name;
}

// What is told of an entry before a byte of it is read, in the command
// line's order of checks: a link, a name outside, a device, a text's name
// on the way back, a size; a folder is passed by.
TEST(PageRunTest, AnEntryIsToldByItsNameKindAndSizeBeforeItIsRead) {
  using Next = PageEntryStep::Next;
  struct StepCase {
    PageEntryFacts facts;
    bool toProgram;
    Next next;
    std::string message;
  };
  const std::uint64_t huge = std::uint64_t{5} << 30;
  const std::vector<StepCase> cases = {
      {{"sub/", PageEntryKind::kFolder, 0}, false, Next::kPass, ""},
      {{"../up/", PageEntryKind::kFolder, 0}, false, Next::kPass, ""},
      {{"Music", PageEntryKind::kFile, 400}, false, Next::kRead, ""},
      {{"Music", PageEntryKind::kFile, std::nullopt}, false, Next::kRead, ""},
      {{"../link", PageEntryKind::kLink, huge}, false, Next::kTold, "Archive entry is a link, not followed - b.zip/../link"},
      {{"../up", PageEntryKind::kOther, huge}, false, Next::kTold, "Archive entry outside its folder, not written - b.zip/../up"},
      {{"fifo", PageEntryKind::kOther, huge}, false, Next::kTold, "Skipped - b.zip/fifo: device or pipe"},
      {{"big", PageEntryKind::kFile, huge}, true, Next::kTold, "Skipped - b.zip/big: not a NAME.txt text"},
      {{"big.txt", PageEntryKind::kFile, huge}, true, Next::kTold, "Archive entry too large for a program - b.zip/big.txt"},
      {{"big", PageEntryKind::kFile, huge}, false, Next::kTold, "Archive entry too large for a program - b.zip/big"},
  };
  PageRun run;
  for (const StepCase& c : cases) {
    const PageEntryStep step = run.Entry({"", "b.zip", ""}, c.facts, c.toProgram);
    EXPECT_EQ(step.next, c.next) << c.facts.name;
    EXPECT_EQ(step.file.message, c.message) << c.facts.name;
  }
  EXPECT_EQ(run.Summary(), "Converted 0 programs, skipped 2 other files, 4 failed");
}

// A zip's entries count as a folder's: one without a program says so; the
// zip met counts for its own folder.
TEST(PageRunTest, AZipWithoutProgramsSaysSoAndItsFolderHoldsIt) {
  const std::string program = programs::Program({"REM"});
  PageRun run;
  run.Convert({"psion", "notes", "text"});
  run.ArchiveMet({"psion", "old.zip", ""});
  EXPECT_EQ(run.FolderEnd("psion"), "");
  run.ArchiveBegins();
  run.Convert({"psion", "old/notes", "text", "psion/old.zip/notes"});
  EXPECT_EQ(run.ArchiveEnds({"psion", "old.zip", ""}), "No program found - psion/old.zip");
  run.ArchiveBegins();
  run.Convert({"other", "A", program, "other.zip/A"});
  EXPECT_EQ(run.ArchiveEnds({"", "other.zip", ""}), "");
}

TEST(PageRunTest, AFolderOrARunWithoutProgramsSaysSo) {
  const std::string program = programs::Program({"REM"});
  PageRun run;
  run.Convert({"empty", "notes", "text"});
  EXPECT_EQ(run.FolderEnd("empty"), "No program found - empty");
  run.Convert({"psion", "A", program});
  EXPECT_EQ(run.FolderEnd("psion"), "");
  // A program chosen by itself is in no folder chosen.
  run.Convert({"", "B", program});
  EXPECT_EQ(run.FolderEnd("other"), "No program found - other");
  EXPECT_EQ(run.RunEnd(), "");

  PageRun none;
  none.Convert({"", "notes", "text"});
  EXPECT_EQ(none.RunEnd(), "No program found");
  PageRun told;
  told.Convert({"empty", "notes", "text"});
  told.FolderEnd("empty");
  EXPECT_EQ(told.RunEnd(), "");
  // On the way back texts are found by their names alone.
  PageRun back;
  back.ToProgram({"texts", "picture.png", "x"});
  EXPECT_EQ(back.RunEnd(), "");
}

TEST(PageRunTest, TheSummaryCountsAsTheCommandLineDoes) {
  PageRun run;
  const std::string program = programs::Program({"REM"});
  run.Convert({"psion", "A", program});
  run.Convert({"psion", "B", program});
  run.Convert({"psion", "notes", "text"});
  run.Convert({"psion", "Cut", program.substr(0, program.size() - 9)});
  run.Entry({"", "backup.zip", ""}, {"../x", PageEntryKind::kFile, 1}, false);
  run.BrokenArchive({"", "cut.zip", ""});
  EXPECT_EQ(run.Summary(), "Converted 2 programs, 1 damaged, kept in part, skipped 1 other file, 2 failed");
}

}  // namespace
}  // namespace gleantxt
