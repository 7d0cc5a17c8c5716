// A destination replaced whole: what a signal, a kill, a reader or another
// name of the file finds there, and what the new file keeps of the old one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/RunProgram.h"
#include "support/SourceFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "old text\r\n";

bool IsReplacementOf(const std::string& entry, const std::string& name) {
  const std::string stem = "." + name + ".gleantxt-";
  return entry.size() == stem.size() + 6 && entry.compare(0, stem.size(), stem) == 0;
}

// What the destination is: a file of one name, replaced whole; or one
// written in place, a file with a second name or the file a symbolic link
// leads to.
enum class Shape { kPlain, kHardLinked, kSymbolicLink };

struct SignalCase {
  const char* name;
  int signal;
  Shape shape = Shape::kPlain;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// A source long enough to be ended in the middle of its conversion, and how
// long one whole conversion of it takes here, over which the points to end
// a run at are spread.
struct LongRun {
  std::string lines;
  std::chrono::steady_clock::duration whole{};
  bool converted = false;
};

LongRun TimedLongRun(TempDir& dir) {
  constexpr std::size_t kLineCount = 300000;
  dir.Write("src.opl", BigSource(kLineCount));
  LongRun run;
  run.lines = BigLines(kLineCount);
  const auto started = std::chrono::steady_clock::now();
  run.converted = RunGleantxt({"src.opl", "clean.txt"}, dir.path(), {"", 60}).exitStatus == 0;
  run.whole = std::chrono::steady_clock::now() - started;
  return run;
}

class SignalTest : public testing::TestWithParam<SignalCase> {};

// The run is ended at points spread over a whole conversion: before the
// destination is opened, while its lines are written, around the move.
TEST_P(SignalTest, LeavesTheOldTextOrTheWholeNewOne) {
  if (UnderEmulator()) GTEST_SKIP() << "a POSIX signal does not reach the Windows program as one";
  const SignalCase& c = GetParam();
  TempDir dir;
  const LongRun run = TimedLongRun(dir);
  ASSERT_TRUE(run.converted);
  const std::string& lines = run.lines;
  const auto whole = run.whole;

  int ended = 0;
  constexpr int kPoints = 8;
  for (int point = 0; point < kPoints; ++point) {
    SCOPED_TRACE(point);
    // The file whose text is replaced, by whatever name the run reaches it.
    const char* text = c.shape == Shape::kSymbolicLink ? "real.txt" : "out.txt";
    fs::remove(dir / "out.txt");
    fs::remove(dir / "second.txt");
    dir.Write(text, kOld);
    if (c.shape == Shape::kHardLinked) fs::create_hard_link(dir / "out.txt", dir / "second.txt");
    if (c.shape == Shape::kSymbolicLink) fs::create_symlink("real.txt", dir / "out.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As a shell starts it: this test ignores SIGPIPE, which its children
      // would inherit.
      signal(c.signal, SIG_DFL);
      // SIGQUIT would leave a core dump in the folder.
      const struct rlimit noCore {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      ExecIn(dir.path(), ProgramCommand({"src.opl", "out.txt"}));
    }
    std::this_thread::sleep_for(whole * point / kPoints);
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), c.signal);
      ++ended;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string out = dir.Read(text);
    EXPECT_TRUE(out == kOld || out == lines) << "the destination holds " << out.size() << " bytes";
    if (!WIFSIGNALED(status)) {
      EXPECT_EQ(out, lines);
    }
    if (c.shape == Shape::kHardLinked) {
      EXPECT_EQ(dir.Read("second.txt"), out);
    }

    std::set<std::string> left = dir.Names();
    for (const char* kept : {"src.opl", "out.txt", "clean.txt", "second.txt", "real.txt"}) left.erase(kept);
    if (c.signal == SIGKILL) {
      // Killed outright: at most the hidden replacement, named for what it
      // stood in for.
      EXPECT_LE(left.size(), 1U);
      for (const std::string& name : left) {
        EXPECT_TRUE(IsReplacementOf(name, "out.txt")) << name;
        fs::remove(dir / name);
      }
    } else {
      EXPECT_TRUE(left.empty()) << *left.begin();
    }
  }
  EXPECT_GT(ended, 0) << "no signal met the run";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"Hangup", SIGHUP}, SignalCase{"Quit", SIGQUIT},
                                         SignalCase{"BrokenPipeFromAnother", SIGPIPE},
                                         SignalCase{"Kill", SIGKILL},
                                         SignalCase{"TerminateOnAHardLinkedFile", SIGTERM, Shape::kHardLinked},
                                         SignalCase{"InterruptThroughASymbolicLink", SIGINT, Shape::kSymbolicLink}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A destination with nothing at its name: made without one while its lines
// are written, it takes the name whole. A stopped run leaves it as DOS did,
// created empty by the open; a killed one leaves nothing at all.
TEST(NewDestination, IsWholeOrEmptyWhenStoppedAndWholeOrMissingWhenKilled) {
  if (UnderEmulator()) GTEST_SKIP() << "a POSIX signal does not reach the Windows program as one";
  TempDir dir;
  const LongRun run = TimedLongRun(dir);
  ASSERT_TRUE(run.converted);
  const std::string& lines = run.lines;
  const auto whole = run.whole;
  fs::remove(dir / "clean.txt");

  for (const int ending : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(ending);
    int emptied = 0;
    constexpr int kPoints = 8;
    for (int point = 1; point < kPoints; ++point) {
      SCOPED_TRACE(point);
      fs::remove(dir / "out.txt");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        signal(SIGTERM, SIG_DFL);
        ExecIn(dir.path(), ProgramCommand({"src.opl", "out.txt"}));
      }
      std::this_thread::sleep_for(whole * point / kPoints);
      kill(child, ending);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const bool there = fs::exists(dir / "out.txt");
      const std::string out = there ? dir.Read("out.txt") : std::string();
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(out, lines);
      } else if (there && out != lines) {
        EXPECT_EQ(ending, SIGTERM) << "a killed run left " << out.size() << " bytes";
        EXPECT_EQ(out, "") << "a stopped run left " << out.size() << " bytes";
        ++emptied;
      }
      EXPECT_EQ(dir.Names().size(), there ? 2U : 1U) << "nothing but the source and the destination";
    }
    if (ending == SIGTERM) {
      EXPECT_GT(emptied, 0) << "no stop met the run after its destination was opened";
    }
  }
}

// What the old destination was, and what must hold of it once the new text
// has replaced it.
struct KeptCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::function<void(const TempDir&)> check;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

struct stat StatusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

const std::vector<std::string> kParagraphs = {"PROC main:", "  PRINT 1", "ENDP"};

class KeptTest : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptTest, TheNewTextKeepsWhatTheOldFileWas) {
  if (UnderEmulator()) GTEST_SKIP() << "modes, owners and links of POSIX";
  TempDir dir;
  dir.Write("src.opl", SourceOf(kParagraphs));
  GetParam().prepare(dir);
  const RunResult result = RunGleantxt({"src.opl", "out.txt"}, dir.path());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Read("out.txt"), LinesOf(kParagraphs));
  GetParam().check(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, KeptTest,
    testing::Values(
        KeptCase{"Mode",
                 [](const TempDir& dir) {
                   dir.Write("out.txt", kOld);
                   fs::permissions(dir / "out.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read);
                 },
                 [](const TempDir& dir) { EXPECT_EQ(StatusOf(dir / "out.txt").st_mode & 07777, 0640U); }},
        KeptCase{"OwnerWherePermitted",
                 [](const TempDir& dir) {
                   dir.Write("out.txt", kOld);
                   if (geteuid() == 0) {
                     ASSERT_EQ(chown((dir / "out.txt").c_str(), 65534, 65534), 0);
                   }
                 },
                 [](const TempDir& dir) {
                   const struct stat status = StatusOf(dir / "out.txt");
                   EXPECT_EQ(status.st_uid, geteuid() == 0 ? 65534U : geteuid());
                   EXPECT_EQ(status.st_gid, geteuid() == 0 ? 65534U : getegid());
                 }},
        KeptCase{"SymbolicLinkToItsTarget",
                 [](const TempDir& dir) {
                   dir.Write("real.txt", kOld);
                   fs::create_symlink("real.txt", dir / "out.txt");
                 },
                 [](const TempDir& dir) {
                   EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
                   EXPECT_EQ(dir.Read("real.txt"), LinesOf(kParagraphs));
                   EXPECT_EQ(dir.Names(), (std::set<std::string>{"out.txt", "real.txt", "src.opl"}));
                 }},
        KeptCase{"EveryHardLinkWrittenInPlace",
                 [](const TempDir& dir) {
                   dir.Write("out.txt", kOld);
                   fs::create_hard_link(dir / "out.txt", dir / "second.txt");
                 },
                 [](const TempDir& dir) {
                   EXPECT_EQ(dir.Read("second.txt"), LinesOf(kParagraphs));
                   EXPECT_EQ(StatusOf(dir / "out.txt").st_ino, StatusOf(dir / "second.txt").st_ino);
                 }}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

TEST(WholeDestination, AReaderOfTheOldFileKeepsReadingIt) {
  TempDir dir;
  dir.Write("src.opl", SourceOf(kParagraphs));
  dir.Write("out.txt", kOld);
  const int reader = open((dir / "out.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(RunGleantxt({"src.opl", "out.txt"}, dir.path()).exitStatus, 0);
  char kept[64] = {};
  EXPECT_EQ(read(reader, kept, sizeof kept - 1), static_cast<ssize_t>(kOld.size()));
  close(reader);
  EXPECT_EQ(std::string(kept), kOld);
  EXPECT_EQ(dir.Read("out.txt"), LinesOf(kParagraphs));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"out.txt", "src.opl"}));
}

}  // namespace
}  // namespace gleantxt::e2e
