// The real program telling what went wrong in the words the user typed and
// by the real cause: an option refused as typed and why, a file that is a
// folder or a folder that is a file, a name the host cannot hold, a full
// disk at any call, too few files or threads for the jobs asked for.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"
#ifdef GLEANTXT_TEST_ZIPS
#include "support/ZipFiles.h"
#endif

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = programs::Program({"PROC main:", "ENDP"});
const std::string kText = "PROC main:\nENDP\n";
const std::string kDosText = "PROC main:\r\nENDP\r\n";

// A program, a folder holding one, a plain file.
void MakeFiles(const TempDir& dir) {
  Put(dir.path(), "prog", kProgram);
  Put(dir.path(), "psion/Music", kProgram);
  Put(dir.path(), "notes.txt", "not a folder\n");
}

struct MessageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string errors;
  int status;
  std::string output = {};
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

// Nothing but the files made above is there afterwards: a refusal of the
// command line opens nothing.
std::vector<std::string> Made(const TempDir& dir) {
  std::vector<std::string> made;
  for (const auto& [name, bytes] : Tree(dir.path())) {
    if (name != "prog" && name != "psion/Music" && name != "notes.txt") made.push_back(name);
  }
  return made;
}

class OptionRefusalTest : public testing::TestWithParam<MessageCase> {};

TEST_P(OptionRefusalTest, NamesTheOptionAsTypedAndWhy) {
  const MessageCase& c = GetParam();
  TempDir dir;
  MakeFiles(dir);
  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(Made(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionRefusalTest,
    testing::Values(
        MessageCase{"VerboseInTheDosForm", {"-v", "a", "b"}, "Invalid switch - -v (only with -t)\r\n", 78},
        MessageCase{"JobsInTheDosForm", {"-j", "4", "a", "b"}, "Invalid switch - -j 4 (only with -t)\r\n", 78},
        MessageCase{"JobsJoinedInTheDosForm", {"a", "-j4", "b"}, "Invalid switch - -j4 (only with -t)\r\n", 78},
        MessageCase{"LongJobsInTheDosForm", {"--jobs=4", "a", "b"}, "Invalid switch - --jobs=4 (only with -t)\r\n",
                    78},
        MessageCase{"VerboseCutShort", {"--verb", "a", "b"}, "Invalid switch - --verb (only with -t)\r\n", 78},
        MessageCase{"VerboseWithStdout", {"-c", "-v", "prog"}, "Invalid switch - -v (only with -t)\r\n", 78},
        MessageCase{"JobsInACluster", {"-cvj2", "prog"}, "Invalid switch - -cvj2 (only with -t)\r\n", 78},
        MessageCase{"NoJobs", {"-j", "0", "-t", "out", "psion"}, "Invalid switch - -j 0 (-j takes 1 to 1024)\r\n", 78},
        MessageCase{"TooManyJobs", {"-j1025", "-t", "out", "psion"},
                    "Invalid switch - -j1025 (-j takes 1 to 1024)\r\n", 78},
        MessageCase{"JobsNotANumber", {"--jobs=all", "-t", "out", "psion"},
                    "Invalid switch - --jobs=all (-j takes 1 to 1024)\r\n", 78},
        MessageCase{"BufferWithTarget", {"-t", "out", "/B4096", "psion"}, "Invalid switch - /B4096 (not with -t)\r\n",
                    78},
        MessageCase{"BufferBeforeTarget", {"/b4096", "-t", "out", "psion"},
                    "Invalid switch - /B4096 (not with -t)\r\n", 78},
        MessageCase{"BufferWithStdout", {"-c", "/B2048", "prog"}, "Invalid switch - /B2048 (not with -c)\r\n", 78},
        MessageCase{"BothForms", {"--std", "-t", "out", "prog"}, "Invalid switch - --std (not with -t)\r\n", 78},
        MessageCase{"CapitalT", {"-T", "out", "prog"}, "Invalid switch - -T (did you mean -t DIR?)\r\n", 78},
        MessageCase{"AmbiguousName", {"--ver"}, "Invalid switch - --ver (ambiguous: --version, --verbose)\r\n", 78},
        MessageCase{"UnknownName", {"--target-folder=out", "prog"}, "Invalid switch - --target-folder=out\r\n", 78},
        MessageCase{"ValueMissing", {"prog", "--target"},
                    "Invalid switch - --target (--target-directory needs a value)\r\n", 78}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Long names cut short where no other begins the same way, as getopt
// takes them.
TEST(OptionAbbreviationEndToEnd, ALongNameMayBeCutShort) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string written;  // out/prog.txt
  };
  const std::vector<Case> cases = {
      {{"--target", "out", "prog"}, "", kText},
      {{"--target-dir=out", "prog"}, "", kText},
      {{"--TARG=out", "--d", "prog"}, "", kDosText},
      {{"--st", "prog"}, kText, ""},
      {{"--vers"}, "gleantxt " GLEANTXT_VERSION, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeFiles(dir);
    const RunResult result = RunGleantxt(c.arguments, dir.path());
    EXPECT_EQ(result.errors, "") << c.arguments[0];
    EXPECT_EQ(result.exitStatus, 0) << c.arguments[0];
    EXPECT_EQ(result.output.substr(0, c.output.size()), c.output) << c.arguments[0];
    EXPECT_EQ(dir.Read("out/prog.txt"), c.written) << c.arguments[0];
  }
}

class CauseTest : public testing::TestWithParam<MessageCase> {};

TEST_P(CauseTest, TellsTheRealCause) {
  const MessageCase& c = GetParam();
  TempDir dir;
  MakeFiles(dir);
  fs::create_directories(dir.path() / "folder");
  // A source whose name the host holds, but not once ".txt" is added.
  Put(dir.path(), std::string(252, 'b'), kProgram);
  const RunResult result = RunGleantxt(c.arguments, dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(dir.Read("notes.txt"), "not a folder\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, CauseTest,
    testing::Values(
        MessageCase{"SourceIsAFolder", {"folder", "x.txt"}, "Is a folder - FOLDER\r\n", 86},
        MessageCase{"DestinationIsAFolder", {"prog", "folder"}, "Is a folder - FOLDER\r\n", 86},
        MessageCase{"StdoutOfAFolder", {"--stdout", "folder"}, "Is a folder - folder\n", 86},
        MessageCase{"TargetIsAFile", {"-t", "notes.txt", "prog"}, "Not a folder - notes.txt\n", 85},
        MessageCase{"NameTooLong", {"prog", std::string(256, 'a')}, "Bad file name - " + std::string(256, 'A') + "\r\n",
                    64},
        MessageCase{"NameTooLongWithItsExtension", {"-t", "folder", std::string(252, 'b')},
                    "Bad file name - folder/" + std::string(252, 'b') + ".txt\n", 64}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// A control of the second set in a name reaches no terminal, spelt as a
// lone byte (which a terminal reading Latin-1 obeys) or in UTF-8.
TEST(MessageCauseEndToEnd, SecondSetControlsInANameAreShownNeverObeyed) {
  if (UnderEmulator()) GTEST_SKIP() << "Windows names are not bytes";
  TempDir dir;
  Put(dir.path(), "psion/caf\xC3\xA9 \xE2\x82\xAC\x9B" "2J", kProgram);
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
    int status;
  };
  const std::vector<Case> cases = {
      {{"gone\x9B" "2J", "x.txt"}, "File not found - GONE\\x9B2J\r\n", 53},
      {{"-c", "gone\xC2\x9B" "2J"}, "File not found - gone\\xC2\\x9B2J\n", 53},
      {{"-v", "-t", "out", "psion"},
       "psion/caf\xC3\xA9 \xE2\x82\xAC\\x9B2J -> out/psion/caf\xC3\xA9 \xE2\x82\xAC\\x9B2J.txt\n"
       "Converted 1 program, skipped 0 other files, 0 failed\n",
       0},
  };
  for (const Case& c : cases) {
    const RunResult result = RunGleantxt(c.arguments, dir.path());
    EXPECT_EQ(result.errors, c.errors) << c.arguments[0];
    EXPECT_EQ(result.exitStatus, c.status) << c.arguments[0];
  }
}

// What a sanitizer's runtime needs of the host beside the program. The
// vptr check of UndefinedBehaviorSanitizer, at the first use of each pair of
// types, asks whether the object's vtable can be read by writing it into a
// pipe of its own: with fewer than two files free, as a run at its file
// limit has, the pipe is refused and a sound object is reported as having
// an invalid vptr. LeakSanitizer's check at the end of a run starts a
// thread of its own.
#if defined(GLEANTXT_VPTR_CHECKED)
constexpr bool kPipesForTheRuntime = true;
#else
constexpr bool kPipesForTheRuntime = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif

// A shell that runs the program with a resource cut down first, and with
// no file open but the standard three, whatever the test runner left open.
std::vector<std::string> Limited(const std::string& limit, const std::vector<std::string>& arguments) {
  const std::string closing = "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; ";
  std::vector<std::string> command = {"bash", "-c", closing + limit + " && exec \"$@\"", "bash"};
  for (const std::string& word : ProgramCommand(arguments)) command.push_back(word);
  return command;
}

// Twelve files open at once, three a conversion: sixteen at once would
// fail by the dozen, one at a time goes through, so every run must.
TEST(ResourceEndToEnd, TooFewFilesForTheJobsMeansFewerAtOnce) {
  if (UnderEmulator()) GTEST_SKIP() << "ulimit is a POSIX matter";
  if (kPipesForTheRuntime) GTEST_SKIP() << "the vptr check's pipe needs two files more than the limit leaves";
  struct Case {
    const char* name;
    int folders;  // below psion, each holding the programs; none: in psion
    int programs;
    const char* jobs;
    bool zipped = false;  // psion in backup.zip
    // Folders one in another below psion, the programs in the deepest.
    int depth = 0;
  };
  std::vector<Case> cases = {
      {"one folder", 0, 60, "16"},
      // Each folder of the target tree written into is held open while its
      // window runs, one file more each.
      {"many folders, one at a time", 30, 2, "1"},
      {"many folders", 30, 2, "15"},
      // More folders than a window holds files: the next window's are
      // listed while this one's conversions hold the files.
      {"more folders than a window", 1500, 1, "15"},
      // Each folder of the target tree on the way to a text was held open
      // as well: a text 25 folders down needed 25 files more.
      {"a deep tree, one at a time", 0, 2, "1", false, 25},
      {"a deep tree", 0, 2, "15", false, 25},
  };
#ifdef GLEANTXT_TEST_ZIPS
  cases.push_back({"a zip of many folders, one at a time", 30, 2, "1", true});
  cases.push_back({"a zip of many folders", 30, 2, "15", true});
#endif
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> names;
    for (int folder = 0; folder < std::max(c.folders, 1); ++folder) {
      std::string below = "psion/";
      if (c.folders > 0) below.append("d").append(std::to_string(folder)).append("/");
      for (int level = 0; level < c.depth; ++level) below.append("d").append(std::to_string(level)).append("/");
      for (int i = 0; i < c.programs; ++i) names.push_back(std::string(below).append("p").append(std::to_string(i)));
    }
    std::string source = "psion";
    std::string texts = "out/";
#ifdef GLEANTXT_TEST_ZIPS
    if (c.zipped) {
      std::vector<zips::Entry> entries;
      for (const std::string& name : names) entries.push_back({name, kProgram});
      Put(dir.path(), "backup.zip", zips::Zip(entries));
      source = "backup.zip";
      texts = "out/backup/";
    }
#endif
    if (!c.zipped) {
      for (const std::string& name : names) Put(dir.path(), name, kProgram);
    }
    const RunResult result = RunCommand(Limited("ulimit -n 12", {"-j", c.jobs, "-t", "out", source}), dir.path());
    EXPECT_EQ(result.errors, "") << c.name;
    EXPECT_EQ(result.exitStatus, 0) << c.name;
    std::size_t written = 0;
    for (const std::string& name : names) written += dir.Read(std::string(texts).append(name).append(".txt")) == kText;
    EXPECT_EQ(written, names.size()) << c.name;
  }
}

TEST(ResourceEndToEnd, TooFewFilesForOneConversionIsSaidSo) {
  if (kPipesForTheRuntime) GTEST_SKIP() << "the vptr check's pipe needs two files more than the limit leaves";
  if (UnderEmulator()) GTEST_SKIP() << "ulimit is a POSIX matter";
  TempDir dir;
  MakeFiles(dir);
  // Standard input, output and error, and one or two more.
  struct Case {
    std::string limit;
    std::vector<std::string> arguments;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"ulimit -n 5", {"prog", "x.txt"}, "Too many open files - X.TXT\r\n"},
      {"ulimit -n 4", {"-t", "out", "prog"}, "Too many open files - out\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = RunCommand(Limited(c.limit, c.arguments), dir.path());
    EXPECT_EQ(result.errors, c.errors) << c.arguments[0];
    EXPECT_EQ(result.exitStatus, 87) << c.arguments[0];
  }
}

TEST(ResourceEndToEnd, NoThreadsForTheJobsMeansOneAtATime) {
  if (UnderEmulator()) GTEST_SKIP() << "a process limit is a POSIX matter";
  if (geteuid() != 0) GTEST_SKIP() << "runs the program as another user, which needs root";
  TempDir dir;
  for (int i = 0; i < 20; ++i) Put(dir.path(), "psion/p" + std::to_string(i), kProgram);
  fs::permissions(dir.path(), fs::perms::all);
  // As nobody, allowed no process beyond its own: no thread starts.
  const ProgramForAnyone reachable;
  std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  // Leaks are looked for by every other run: this one has no thread to
  // look with.
  const std::string limit = kLeaksChecked ? "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" && ulimit -u 1"
                                          : "ulimit -u 1";
  for (const std::string& word : Limited(limit, {"-j", "8", "-t", "out", "psion"})) command.push_back(word);
  const RunResult result = RunCommand(command, dir.path());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(Tree(dir.path() / "out").size(), 20u);
}

TEST(ResourceEndToEnd, AFullDiskIsDiskFullAtEveryCall) {
  if (UnderEmulator()) GTEST_SKIP() << "the mount namespace is a Linux matter";
  TempDir dir;
  MakeFiles(dir);
  // A disk with no room for one more file: the creation itself is refused
  // with ENOSPC, before any byte is written.
  Put(dir.path(), "inside.sh",
      "mount -t tmpfs -o size=64k,nr_inodes=2 tmpfs disk || exit 99\n"
      "mkdir disk/out && touch mounted || exit 99\n"
      "\"$@\" prog disk/x.txt 2>dos.txt; echo $? >>dos.txt\n"
      "\"$@\" -t disk/out prog 2>target.txt; echo $? >>target.txt\n"
      "ls -A disk disk/out >left.txt\n");
  fs::create_directories(dir.path() / "disk");
  std::vector<std::string> command = {"unshare", "-m", "sh", "inside.sh"};
  for (const std::string& word : ProgramCommand({})) command.push_back(word);
  const RunResult result = RunCommand(command, dir.path());
  if (!fs::exists(dir.path() / "mounted")) GTEST_SKIP() << "no small disk could be mounted here: " << result.errors;
  EXPECT_EQ(dir.Read("dos.txt"), "Disk full\r\n61\n");
  EXPECT_EQ(dir.Read("target.txt"), "Disk full - disk/out/prog.txt\n61\n");
  EXPECT_EQ(dir.Read("left.txt"), "disk:\nout\n\ndisk/out:\n");
}

}  // namespace
}  // namespace gleantxt::e2e
