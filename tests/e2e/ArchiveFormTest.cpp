// Zipped backups read for real, as the folders they hold: where each
// entry's text goes, the entries refused by name (and that nothing of them
// is written anywhere), what --stdout shows of an archive from a file and
// from a pipe, and the archives that cannot be read. A build without
// libarchive says so of each archive instead, and runs only that test.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

#ifdef GLEANTXT_TEST_ZIPS
#include "support/ZipFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kMusic = programs::Program({"PROC music:", "\tPRINT \"caf\xE9\"", "ENDP"});
const std::string kMusicText = "PROC music:\n\tPRINT \"caf\xC3\xA9\"\nENDP\n";
const std::string kTest = programs::Program({"PROC t:", "ENDP"});
const std::string kTestText = "PROC t:\nENDP\n";
const std::string kEvil = programs::Program({"PROC evil:", "ENDP"});

// A backup zipped as careless tools zip one: beside its programs and a
// text, names that climb out and a link.
std::string Backup() {
  return zips::Zip({
      {"Music", kMusic},
      {"sub/", "", zips::Kind::kFolder},
      {"sub/TESTOPX.OPL", kTest},
      {"notes.txt", "plain text\n"},
      {"../evil", kEvil},
      {"/tmp/evil", kEvil},
      {"sub/link", "../../Music", zips::Kind::kLink},
  });
}

// Whether the program under test reads archives: a build without
// libarchive refuses every one with 104.
bool ReadsArchives() {
  static const bool reads = [] {
    TempDir dir;
    Put(dir.path(), "probe.zip", zips::Zip({{"Music", kMusic}}));
    return RunGleantxt({"--stdout", "probe.zip"}, dir.path()).exitStatus != 104;
  }();
  return reads;
}

#define SKIP_WITHOUT_ARCHIVES() \
  if (!ReadsArchives()) GTEST_SKIP() << "this build reads no archive"

struct ArchiveCase {
  const char* name;
  std::map<std::string, std::string> files;  // below the folder the run is in
  std::vector<std::string> arguments;
  std::string errors;
  int status;
  std::map<std::string, std::string> texts;  // what out/ holds afterwards
};

// A case shows as its name where a test reports it.
void PrintTo(const ArchiveCase& c, std::ostream* out) { *out << c.name; }

class ArchiveFormTest : public testing::TestWithParam<ArchiveCase> {};

TEST_P(ArchiveFormTest, ReadsTheArchiveAsTheFolderItHolds) {
  SKIP_WITHOUT_ARCHIVES();
  const ArchiveCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.files) Put(dir.path() / "in", name, bytes);
  const RunResult result = RunGleantxt(c.arguments, dir.path() / "in", {.input = "", .timeoutSeconds = 30});
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(Tree(dir.path() / "out"), c.texts);
  // Nothing outside out/ but what was there: no entry climbed out.
  std::map<std::string, std::string> around = Tree(dir.path());
  std::erase_if(around, [](const auto& file) { return file.first.starts_with("out/"); });
  std::map<std::string, std::string> before;
  for (const auto& [name, bytes] : c.files) before["in/" + name] = bytes;
  EXPECT_EQ(around, before);
  EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

const std::string kRefusals =
    "Archive entry outside its folder, not written - backup.zip/../evil\n"
    "Archive entry outside its folder, not written - backup.zip//tmp/evil\n"
    "Archive entry is a link, not followed - backup.zip/sub/link\n";

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveFormTest,
    testing::Values(
        ArchiveCase{"Named", {{"backup.zip", Backup()}}, {"-t", "../out", "backup.zip"}, kRefusals, 101,
                    {{"backup/Music.txt", kMusicText}, {"backup/sub/TESTOPX.txt", kTestText}}},
        ArchiveCase{"NamedVerbose",
                    {{"backup.zip", Backup()}},
                    {"-v", "-t", "../out", "backup.zip"},
                    "backup.zip/Music -> ../out/backup/Music.txt\n"
                    "backup.zip/sub/TESTOPX.OPL -> ../out/backup/sub/TESTOPX.txt\n"
                    "Skipped - backup.zip/notes.txt: not a Psion file\n" +
                        kRefusals + "Converted 2 programs, skipped 1 other file, 3 failed\n",
                    101,
                    {{"backup/Music.txt", kMusicText}, {"backup/sub/TESTOPX.txt", kTestText}}},
        // Known by its bytes, not its name; its folder keeps the name whole
        // where it has no .zip to drop.
        ArchiveCase{"MetInAWalk",
                    {{"Music", kMusic}, {"old/Saved", zips::Zip({{"Music", kTest}, {"X.OPL", kMusic}})}},
                    {"-t", "../out", "."},
                    "",
                    0,
                    {{"Music.txt", kMusicText}, {"old/Saved/Music.txt", kTestText}, {"old/Saved/X.txt", kMusicText}}},
        ArchiveCase{"UpperCaseEnding", {{"OLD.ZIP", zips::Zip({{"A", kTest}})}}, {"-t", "../out", "OLD.ZIP"}, "", 0,
                    {{"OLD/A.txt", kTestText}}},
        // A folder and the archive beside it that would fill the same
        // folder: a file of the run has its text before any entry, also
        // one that comes after the archive in name order.
        ArchiveCase{"FolderBesideItsArchive",
                    {{"backup/Music", kMusic}, {"backup.zip", zips::Zip({{"Music", kTest}, {"Other", kTest}})}},
                    {"-j", "4", "-t", "../out", "."},
                    "Two sources for one destination - ./backup/Music, ./backup.zip/Music\n",
                    84,
                    {{"backup/Music.txt", kMusicText}, {"backup/Other.txt", kTestText}}},
        ArchiveCase{"FolderAfterItsArchive",
                    {{"x/Music", kMusic}, {"X.zip", zips::Zip({{"Music", kTest}, {"Other", kTest}})}},
                    {"-t", "../out", "."},
                    "Two sources for one destination - ./x/Music, ./X.zip/Music\n",
                    84,
                    // Windows' folders fold case: X is the x already made.
                    {{"x/Music.txt", kMusicText}, {UnderEmulator() ? "x/Other.txt" : "X/Other.txt", kTestText}}},
        ArchiveCase{"TwoEntriesOfOneText",
                    {{"b.zip", zips::Zip({{"A.OPL", kTest}, {"a.opl", kMusic}})}},
                    {"-t", "../out", "b.zip"},
                    "Two sources for one destination - b.zip/A.OPL, b.zip/a.opl\n",
                    84,
                    {{"b/A.txt", kTestText}}},
        // Cut short inside the archive: its whole lines kept, as a file's.
        ArchiveCase{"EntryCutShort",
                    {{"b.zip", zips::Zip({{"Cut", kMusic.substr(0, kMusic.size() - 14)}, {"Whole", kTest}})}},
                    {"-t", "../out", "b.zip"},
                    "Source ends before its stated length - b.zip/Cut: text kept as far as the program goes\n",
                    81,
                    {{"b/Cut.txt", "PROC music:\n"}, {"b/Whole.txt", kTestText}}},
        ArchiveCase{"LargerThanAnyProgram",
                    {{"huge.zip", zips::ClaimedSizeZip("huge", 5ULL << 30, kMusic)}},
                    {"-t", "../out", "huge.zip"},
                    "Archive entry too large for a program - huge.zip/huge\nNo program found - huge.zip\n",
                    103,
                    {}},
        // A name said to be UTF-8 that is not: the header is broken.
        ArchiveCase{"NameSaidUtf8ThatIsNot", {{"x.zip", zips::NamedZip({"M\x81sik", true, ""}, kMusic)}},
                    {"-t", "../out", "x.zip"}, "Damaged archive - x.zip\nNo program found\n", 100, {}},
        ArchiveCase{"NotAZipAfterAll", {{"x.zip", "PK\x03\x04 and nothing of a zip"}}, {"-t", "../out", "x.zip"},
                    "Damaged archive - x.zip\nNo program found\n", 100, {}}),
    [](const testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.name); });

// Two backups of one machine, the same names in each, and a zip of the
// older one as it was once made, with a name that climbs out and a link
// among its entries: named beside the folders, under its folder's name or
// another.
struct ZippedBackupCase {
  const char* name;
  std::string zipName;
  int status;
  std::string errors;
  std::map<std::string, std::string> texts;
};

// A case shows as its name where a test reports it.
void PrintTo(const ZippedBackupCase& c, std::ostream* out) { *out << c.name; }

class ZippedBackupTest : public testing::TestWithParam<ZippedBackupCase> {};

const std::string kHello = programs::Program({"PROC hello:", "ENDP"});
const std::string kHelloText = "PROC hello:\nENDP\n";
const std::string kTranslated("\x37\x00\x00\x10\x73\x00\x00\x10\x68\x01\x00\x10\x4F\x50\x4C\x4F", 16);

TEST_P(ZippedBackupTest, ReadsTheZipBesideTheFoldersAsTheyAre) {
  SKIP_WITHOUT_ARCHIVES();
  const ZippedBackupCase& c = GetParam();
  TempDir dir;
  Put(dir.path(), "backup-1999/System/Apps/Hello/Hello", kHello);
  Put(dir.path(), "backup-1999/System/Apps/Hello/Hello.app", kTranslated);
  Put(dir.path(), "backup-1999/Documents/Music", kMusic);
  Put(dir.path(), "backup-2001/Documents/Music", kTest);
  Put(dir.path(), c.zipName,
      zips::Zip({{"System/Apps/Hello/Hello", kHello},
                 {"System/Apps/Hello/Hello.app", kTranslated},
                 {"Documents/Music", kMusic},
                 {"../../escaped", kEvil},
                 {"Documents/link", "/etc/passwd", zips::Kind::kLink}}));
  const RunResult result = RunGleantxt({"-t", "out", "backup-1999", "backup-2001", c.zipName}, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  std::map<std::string, std::string> texts = {{"backup-1999/System/Apps/Hello/Hello.txt", kHelloText},
                                              {"backup-1999/Documents/Music.txt", kMusicText},
                                              {"backup-2001/Documents/Music.txt", kTestText}};
  texts.insert(c.texts.begin(), c.texts.end());
  EXPECT_EQ(Tree(dir.path() / "out"), texts);
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt"));
}

const std::string kZipRefusals =
    "Archive entry outside its folder, not written - %/../../escaped\n"
    "Archive entry is a link, not followed - %/Documents/link\n";

std::string Refusals(const std::string& zip) {
  std::string text = kZipRefusals;
  for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, zip);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Backups, ZippedBackupTest,
    testing::Values(
        ZippedBackupCase{"UnderItsOwnName", "old.zip", 101, Refusals("old.zip"),
                         {{"old/System/Apps/Hello/Hello.txt", kHelloText}, {"old/Documents/Music.txt", kMusicText}}},
        // Its folder's name: the folder's texts are there first.
        ZippedBackupCase{"UnderItsFoldersName", "backup-1999.zip", 84,
                         "Two sources for one destination - backup-1999/System/Apps/Hello/Hello, "
                         "backup-1999.zip/System/Apps/Hello/Hello\n"
                         "Two sources for one destination - backup-1999/Documents/Music, "
                         "backup-1999.zip/Documents/Music\n" +
                             Refusals("backup-1999.zip"),
                         {}}),
    [](const testing::TestParamInfo<ZippedBackupCase>& info) { return std::string(info.param.name); });

TEST(ArchiveFormEndToEnd, OneOrSixteenAtOnceGiveTheSameTreeMessagesAndStatus) {
  SKIP_WITHOUT_ARCHIVES();
  std::vector<zips::Entry> entries;
  for (int i = 0; i < 300; ++i) {
    entries.push_back({"P" + std::to_string(i % 7) + "/" + std::to_string(i),
                       programs::Program({"PROC p" + std::to_string(i) + ":", std::string(static_cast<std::size_t>(i), 'x')})});
  }
  entries.push_back({"../up", kEvil});
  const std::string zip = zips::Zip(entries);
  std::map<std::string, std::string> trees[2];
  std::string errors[2];
  int statuses[2];
  const char* jobs[2] = {"1", "16"};
  for (int run = 0; run < 2; ++run) {
    TempDir dir;
    Put(dir.path() / "in", "a/many.zip", zip);
    Put(dir.path() / "in", "a/Music", kMusic);
    Put(dir.path() / "in", "z.zip", zips::Zip({{"Music", kTest}}));
    const RunResult result = RunGleantxt({"-j", jobs[run], "-t", "../out", "."}, dir.path() / "in", {.input = "", .timeoutSeconds = 60});
    trees[run] = Tree(dir.path() / "out");
    errors[run] = result.errors;
    statuses[run] = result.exitStatus;
  }
  EXPECT_EQ(errors[0], "Archive entry outside its folder, not written - ./a/many.zip/../up\n");
  EXPECT_EQ(statuses[0], 101);
  EXPECT_EQ(trees[0].size(), 302u);
  EXPECT_EQ(errors[1], errors[0]);
  EXPECT_EQ(statuses[1], statuses[0]);
  EXPECT_EQ(trees[1], trees[0]);
}

// Entries past what is held whole are converted as they are read, and told
// in their place among the others.
TEST(ArchiveFormEndToEnd, ALargeEntryConvertsInItsPlace) {
  SKIP_WITHOUT_ARCHIVES();
  std::vector<std::string> lines(180000, std::string(99, 'x'));
  lines.front() = "PROC big:";
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  TempDir dir;
  Put(dir.path(), "b.zip",
      zips::Zip({{"../a", kEvil}, {"A", kTest}, {"Big", programs::Program(lines)}, {"link", "A", zips::Kind::kLink},
                 {"Z", kMusic}}));
  const RunResult result = RunGleantxt({"-t", "out", "b.zip"}, dir.path(), {.input = "", .timeoutSeconds = 60});
  EXPECT_EQ(result.errors,
            "Archive entry outside its folder, not written - b.zip/../a\n"
            "Archive entry is a link, not followed - b.zip/link\n");
  EXPECT_EQ(result.exitStatus, 101);
  const std::map<std::string, std::string> texts = Tree(dir.path() / "out");
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts.count("b/Big.txt") ? texts.at("b/Big.txt") == text : false, true) << "the large text differs";
  EXPECT_EQ(texts.count("b/Z.txt") ? texts.at("b/Z.txt") : "", kMusicText);
}

// Packed by xz with a CRC-64 check (made by Python's lzma from kMusic): the
// check is the one liblzma picks once, before the first archive, not at
// every start. The Windows build's libarchive inflates only.
TEST(ArchiveFormEndToEnd, AnEntryPackedByXzIsCheckedAndConverted) {
  SKIP_WITHOUT_ARCHIVES();
  if (UnderEmulator()) GTEST_SKIP() << "the cross builds' libarchive reads no xz";
  const std::string xz(
      "\xFD\x37\x7A\x58\x5A\x00\x00\x04\xE6\xD6\xB4\x46\x02\x00\x21\x01\x16\x00\x00\x00\x74\x2F\xE5\xA3"
      "\xE0\x00\x4B\x00\x48\x5D\x00\x1B\x80\x2C\x20\x71\x88\xD3\x40\x03\xCF\x4B\xA6\x69\x58\x0B\xA3\x27"
      "\xDF\xC1\x17\xB4\x51\xCB\xDA\x31\x82\xF0\xD0\x75\x88\x05\xC1\xEB\xF8\xB2\xC8\x45\xDC\xEB\x30\x9A"
      "\xCF\x19\xD2\x9F\x12\x92\x0F\xDD\x45\x93\xAB\x50\x23\x49\x74\x8A\xF6\x93\x34\x70\x11\xAA\x64\xCA"
      "\x2B\xA3\x33\xF0\x0E\x66\x00\x00\x3B\x60\x04\x5A\x22\xB0\x31\x88\x00\x01\x64\x4C\x33\x16\x7D\x5E"
      "\x1F\xB6\xF3\x7D\x01\x00\x00\x00\x00\x04\x59\x5A",
      132);
  TempDir dir;
  Put(dir.path(), "x.zip", zips::NamedZip({"Music", false, ""}, kMusic, {95, xz}));
  const RunResult result = RunGleantxt({"-t", "out", "x.zip"}, dir.path());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(Tree(dir.path() / "out"), (std::map<std::string, std::string>{{"x/Music.txt", kMusicText}}));
  // A check that does not hold is a damaged entry, not a text.
  std::string bad = xz;
  bad[bad.size() - 21] = static_cast<char>(bad[bad.size() - 21] ^ 1);
  Put(dir.path(), "y.zip", zips::NamedZip({"Music", false, ""}, kMusic, {95, bad}));
  const RunResult damaged = RunGleantxt({"-t", "out", "y.zip"}, dir.path());
  EXPECT_EQ(damaged.errors, "Damaged archive - y.zip/Music\nNo program found - y.zip\n");
  EXPECT_EQ(damaged.exitStatus, 100);
  EXPECT_EQ(Tree(dir.path() / "out").count("y/Music.txt"), 0u);
}

// A second run over the same archive leaves its texts as they were: the
// same files, not new ones.
TEST(ArchiveFormEndToEnd, ASecondRunLeavesTheTextsAsTheyWere) {
  SKIP_WITHOUT_ARCHIVES();
  TempDir dir;
  Put(dir.path(), "b.zip", zips::Zip({{"A", kTest}, {"sub/B", kMusic}}));
  ASSERT_EQ(RunGleantxt({"-t", "out", "b.zip"}, dir.path()).exitStatus, 0);
  std::map<std::string, std::pair<ino_t, std::int64_t>> before;
  for (const std::string name : {"out/b/A.txt", "out/b/sub/B.txt"}) {
    struct stat status {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &status), 0) << name;
    before[name] = {status.st_ino, static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
  }
  const RunResult again = RunGleantxt({"-v", "-t", "out", "b.zip"}, dir.path());
  EXPECT_EQ(again.errors,
            "b.zip/A -> out/b/A.txt, unchanged\nb.zip/sub/B -> out/b/sub/B.txt, unchanged\n"
            "Converted 0 programs, 2 unchanged, skipped 0 other files, 0 failed\n");
  EXPECT_EQ(again.exitStatus, 0);
  for (const auto& [name, was] : before) {
    struct stat status {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_ino, was.first) << name;
    EXPECT_EQ(static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec, was.second) << name;
  }
}

// Every program of the archive, each after a line naming it, whatever its
// name: nothing is written from a name.
const std::string kStdoutText = "==> Music <==\n" + kMusicText + "\n==> sub/TESTOPX.OPL <==\n" + kTestText +
                                "\n==> ../evil <==\nPROC evil:\nENDP\n\n==> /tmp/evil <==\nPROC evil:\nENDP\n";

TEST(ArchiveFormEndToEnd, StdoutShowsEachProgramOfTheArchiveUnderItsName) {
  SKIP_WITHOUT_ARCHIVES();
  TempDir dir;
  Put(dir.path(), "backup.zip", Backup());
  const RunResult fromFile = RunGleantxt({"--stdout", "backup.zip"}, dir.path());
  EXPECT_EQ(fromFile.output, kStdoutText);
  EXPECT_EQ(fromFile.errors, "");
  EXPECT_EQ(fromFile.exitStatus, 0);
  // From a pipe the archive is read as it comes, entry after entry.
  const RunResult fromPipe = RunGleantxt({"--stdout", "-"}, dir.path(), {.input = Backup()});
  EXPECT_EQ(fromPipe.output, kStdoutText);
  EXPECT_EQ(fromPipe.errors, "");
  EXPECT_EQ(fromPipe.exitStatus, 0);
  const RunResult dos = RunGleantxt({"--dos", "--stdout", "x.zip"}, dir.path(), {.input = ""});
  EXPECT_EQ(dos.exitStatus, 53);
}

// A program cut short among the entries gives its whole lines and its
// message, and the entries after it still come; --stdout ends with the
// failure's status, --textconv with 0, as git gives up on a diff, and on a
// whole log -p, at a textconv that fails.
TEST(ArchiveFormEndToEnd, StdoutGoesOnPastAProgramCutShort) {
  SKIP_WITHOUT_ARCHIVES();
  TempDir dir;
  Put(dir.path(), "b.zip", zips::Zip({{"Cut", kMusic.substr(0, kMusic.size() - 14)}, {"Whole", kTest}}));
  const std::string texts = "==> Cut <==\nPROC music:\n\n==> Whole <==\n" + kTestText;
  for (const auto& [option, status] : {std::pair{"--stdout", 81}, std::pair{"--textconv", 0}}) {
    const RunResult result = RunGleantxt({option, "b.zip"}, dir.path());
    EXPECT_EQ(result.output, texts) << option;
    EXPECT_EQ(result.errors, "Source ends before its stated length - b.zip/Cut\n") << option;
    EXPECT_EQ(result.exitStatus, status) << option;
  }
}

// The way back: a zip of texts named with --to-program -t gives the
// programs they came from, NAME.txt giving NAME, the rest skipped by name;
// with --stdout it is refused, as no one program.
TEST(ArchiveFormEndToEnd, ToProgramTakesTheTextsOfAZip) {
  SKIP_WITHOUT_ARCHIVES();
  TempDir dir;
  Put(dir.path(), "texts.zip",
      zips::Zip({{"Music.txt", kMusicText}, {"sub/TESTOPX.TXT", kTestText}, {"notes", "not a text's name\n"},
                 {"Prog.txt", kTest}, {"../Up.txt", kTestText}}));
  const RunResult back = RunGleantxt({"-v", "--to-program", "-t", "programs", "texts.zip"}, dir.path());
  EXPECT_EQ(back.errors,
            "texts.zip/Music.txt -> programs/texts/Music\n"
            "texts.zip/sub/TESTOPX.TXT -> programs/texts/sub/TESTOPX\n"
            "Skipped - texts.zip/notes: not a NAME.txt text\n"
            "Already a Program editor file - texts.zip/Prog.txt\n"
            "Archive entry outside its folder, not written - texts.zip/../Up.txt\n"
            "Converted 2 programs, skipped 1 other file, 2 failed\n");
  EXPECT_EQ(back.exitStatus, 93);
  // There again, they are the texts they were.
  const RunResult there = RunGleantxt({"-t", "texts", "programs/texts/."}, dir.path());
  EXPECT_EQ(there.errors, "");
  EXPECT_EQ(Tree(dir.path() / "texts"),
            (std::map<std::string, std::string>{{"Music.txt", kMusicText}, {"sub/TESTOPX.txt", kTestText}}));
  const RunResult one = RunGleantxt({"--to-program", "--stdout", "texts.zip"}, dir.path());
  EXPECT_EQ(one.errors, "An archive, not one text - texts.zip\n");
  EXPECT_EQ(one.exitStatus, 105);
  EXPECT_EQ(one.output, "");
}

// A zip named by a pipe (/dev/stdin, <(...), a FIFO) is read once, as it
// comes: the texts, messages and status of the same zip named as a file,
// both ways. (What says an entry is a link is in the zip's directory, at
// its end, which a pipe's entries are read before.)
TEST(ArchiveFormEndToEnd, AZipThroughAPipeIsReadAsTheSameZipFromAFile) {
  SKIP_WITHOUT_ARCHIVES();
  if (UnderEmulator()) GTEST_SKIP() << "a FIFO is a POSIX matter";
  const std::string programs = zips::Zip({{"Music", kMusic},
                                          {"sub/", "", zips::Kind::kFolder},
                                          {"sub/TESTOPX.OPL", kTest},
                                          {"notes.txt", "plain text\n"},
                                          {"../evil", kEvil}});
  const std::string texts = zips::Zip({{"Music.txt", kMusicText}, {"sub/TESTOPX.txt", kTestText}});
  for (const auto& [zip, way] : {std::pair{programs, "-t"}, std::pair{texts, "-r"}}) {
    std::vector<std::string> arguments = {"-v", "-t", "out"};
    if (std::string_view(way) == "-r") arguments.insert(arguments.begin(), "-r");
    // The same name, dev/stdin, a file below the folder and the pipe of
    // standard input from the root, whose writer is there from the start.
    TempDir file;
    Put(file.path(), "dev/stdin", zip);
    std::vector<std::string> fromFileArguments = arguments;
    fromFileArguments.push_back("dev/stdin");
    const RunResult fromFile = RunGleantxt(fromFileArguments, file.path());
    ASSERT_NE(Tree(file.path() / "out").size(), 0u) << way;
    std::string expected = fromFile.errors;
    for (std::size_t at = expected.find("dev/stdin"); at != std::string::npos; at = expected.find("dev/stdin", at + 2)) {
      expected.insert(at, "/");
    }
    TempDir pipe;
    arguments.push_back("/dev/stdin");
    const RunResult fromPipe = RunGleantxt(arguments, pipe.path(), {.input = zip});
    EXPECT_EQ(fromPipe.errors, expected) << way;
    EXPECT_EQ(fromPipe.exitStatus, fromFile.exitStatus) << way;
    EXPECT_EQ(Tree(pipe.path() / "out"), Tree(file.path() / "out")) << way;
  }
}

TEST(ArchiveFormEndToEnd, ACutArchiveKeepsTheEntriesBeforeTheCut) {
  SKIP_WITHOUT_ARCHIVES();
  TempDir dir;
  // C's text does not compress, so that the cut falls in it.
  std::string noise;
  for (std::uint32_t x = 1; noise.size() < 4000;) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>('A' + (x >> 16) % 26);
  }
  const std::string whole = zips::Zip({{"A", kTest}, {"B", kMusic}, {"C", programs::Program({noise})}});
  Put(dir.path(), "cut.zip", whole.substr(0, whole.size() - 600));
  const RunResult result = RunGleantxt({"-t", "out", "cut.zip"}, dir.path());
  EXPECT_EQ(result.errors, "Damaged archive - cut.zip/C\n");
  EXPECT_EQ(result.exitStatus, 100);
  EXPECT_EQ(Tree(dir.path() / "out"), (std::map<std::string, std::string>{{"cut/A.txt", kTestText}, {"cut/B.txt", kMusicText}}));
  // For git the same texts, and a status that lets its diff go on.
  const RunResult textconv = RunGleantxt({"--textconv", "cut.zip"}, dir.path());
  EXPECT_EQ(textconv.output.substr(0, textconv.output.find("\n==> C <==")),
            "==> A <==\n" + kTestText + "\n==> B <==\n" + kMusicText);
  EXPECT_EQ(textconv.errors, "Damaged archive - cut.zip/C\n");
  EXPECT_EQ(textconv.exitStatus, 0);
}

// Names as the tools that zipped a backup stored them: UTF-8 said so (as
// bsdtar and every tool today write one), CP437 as an old Windows wrote
// one, and a name stored in another code page with its UTF-8 form in
// Info-ZIP's extra field beside it. Each is the same UTF-8 name in out/
// and in the messages, from a file and from a pipe, whatever the locale
// the program is run in; on Windows the same name in out/, and in the
// messages the bytes that the console's code page has for it.
struct ArchiveNameCase {
  const char* name;
  std::string zip;
  std::string utf8;  // the entry's name as out/ and the messages give it
  // As the Windows program's messages give it: in the console's code page,
  // 437 under Wine.
  std::string cp437;
};

void PrintTo(const ArchiveNameCase& c, std::ostream* out) { *out << c.name; }

class ArchiveNameTest : public testing::TestWithParam<std::tuple<ArchiveNameCase, const char*>> {};

TEST_P(ArchiveNameTest, AnEntryIsNamedInUtf8AsTheZipSays) {
  SKIP_WITHOUT_ARCHIVES();
  const auto& [c, locale] = GetParam();
  // Wine hands a name outside ASCII to the host only in a UTF-8 locale, and
  // a Windows program's code pages are Wine's, not the locale's.
  if (UnderEmulator() && std::string_view(locale) == "C") GTEST_SKIP() << "Wine needs a UTF-8 locale";
  TempDir dir;
  Put(dir.path(), "names.zip", c.zip);
  const auto inLocale = [&locale](const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    if (!UnderEmulator()) command = {"env", "-u", "LC_ALL", "-u", "LC_CTYPE", std::string("LANG=").append(locale)};
    for (std::string& word : ProgramCommand(arguments)) command.push_back(std::move(word));
    return command;
  };
  std::string text = c.utf8;
  text.append(".txt");
  const std::string& said = UnderEmulator() ? c.cp437 : c.utf8;
  std::string told = "names.zip/";
  told.append(said).append(" -> out/names/").append(said).append(".txt\n");
  told.append("Converted 1 program, skipped 0 other files, 0 failed\n");
  const RunResult tree = RunCommand(inLocale({"-v", "-t", "out", "names.zip"}), dir.path());
  EXPECT_EQ(tree.errors, told);
  EXPECT_EQ(tree.exitStatus, 0);
  std::string path = "names/";
  path.append(text);
  EXPECT_EQ(Tree(dir.path() / "out"), (std::map<std::string, std::string>{{path, kMusicText}}));
  const RunResult piped = RunCommand(inLocale({"--stdout", "-"}), dir.path(), {.input = c.zip});
  std::string shown = "==> ";
  shown.append(said).append(" <==\n").append(kMusicText);
  EXPECT_EQ(piped.output, shown);
  EXPECT_EQ(piped.errors, "");
  EXPECT_EQ(piped.exitStatus, 0);
}

const std::string kMusik = "M\xC3\xBCsik";
const std::string kMusik437 = "M\x81sik";

INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveNameTest,
    testing::Combine(
        testing::Values(ArchiveNameCase{"Utf8Flagged", zips::NamedZip({kMusik, true, ""}, kMusic), kMusik, kMusik437},
                        ArchiveNameCase{"ByLibarchive", zips::Zip({{kMusik, kMusic}}), kMusik, kMusik437},
                        ArchiveNameCase{"Cp437", zips::NamedZip({"M\x81sik", false, ""}, kMusic), kMusik, kMusik437},
                        ArchiveNameCase{"Cp437InAFolder", zips::NamedZip({"Docs/Caf\x82", false, ""}, kMusic),
                                        "Docs/Caf\xC3\xA9", "Docs/Caf\x82"},
                        // Windows-1252, which CP437 would read as "Mⁿsik": the
                        // UTF-8 beside it is the name.
                        ArchiveNameCase{"Windows1252WithItsUtf8",
                                        zips::NamedZip({"M\xFCsik", false, zips::UnicodePathField("M\xFCsik", kMusik)},
                                                       kMusic),
                                        kMusik, kMusik437}),
        testing::Values("C", "C.UTF-8")),
    [](const testing::TestParamInfo<std::tuple<ArchiveNameCase, const char*>>& info) {
      std::string name = std::get<0>(info.param).name;
      name.append(std::string_view(std::get<1>(info.param)) == "C" ? "InC" : "InUtf8");
      return name;
    });

TEST(ArchiveFormEndToEnd, ABuildWithoutLibarchiveSaysSoOfEachArchiveAndGoesOn) {
  if (ReadsArchives()) GTEST_SKIP() << "this build reads archives";
  TempDir dir;
  Put(dir.path() / "in", "backup.zip", Backup());
  Put(dir.path() / "in", "Music", kMusic);
  const RunResult result = RunGleantxt({"-t", "../out", "."}, dir.path() / "in");
  EXPECT_EQ(result.errors, "Archive not read, built without libarchive - ./backup.zip\n");
  EXPECT_EQ(result.exitStatus, 104);
  EXPECT_EQ(Tree(dir.path() / "out"), (std::map<std::string, std::string>{{"Music.txt", kMusicText}}));
}

}  // namespace
}  // namespace gleantxt::e2e

#endif
