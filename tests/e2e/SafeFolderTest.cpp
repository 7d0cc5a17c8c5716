// Writing into a folder that others can write too: no link is followed by
// hand on the way to a text, nothing is written outside the target tree,
// private programs give private texts, and two runs into one tree do not
// trip over each other.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = programs::Program({"PROC main:", "\tPRINT \"hello\"", "ENDP"});
const std::string kText = "PROC main:\n\tPRINT \"hello\"\nENDP\n";
const std::string kVictim = "the victim's own text\n";

mode_t ModeOf(const fs::path& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// A link found in DIR, where a text or a folder would go, is refused by
// name and left as it is; nothing is written where it leads.
struct LinkCase {
  const char* name;
  std::function<void(const fs::path& root)> plant;
  int status;
  std::string errors;
  // What stands at DIR's entry afterwards: a link, or (FIFO) a FIFO.
  const char* entry;
  bool fifo = false;
  // Wine shows a POSIX link to a folder as a link, and a link to a file, or
  // to nothing, as what it leads to.
  bool underWine = false;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class TargetLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(TargetLinkTest, IsRefusedByNameAndNothingIsWrittenOutside) {
  const LinkCase& c = GetParam();
  if (UnderEmulator() && !c.underWine) GTEST_SKIP() << "symbolic links and FIFOs are POSIX's";
  TempDir dir;
  Put(dir.path(), "psion/Y", kProgram);
  Put(dir.path(), "psion/sub/A", kProgram);
  Put(dir.path(), "outside/victim.txt", kVictim);
  fs::create_directories(dir / "out");
  c.plant(dir.path());
  const std::map<std::string, std::string> outside = Tree(dir / "outside");

  const RunResult run = RunGleantxt({"-t", "out", "psion/."}, dir.path());
  EXPECT_EQ(run.exitStatus, c.status);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(Tree(dir / "outside"), outside);
  if (c.fifo) {
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir / c.entry)));
  } else {
    EXPECT_TRUE(fs::is_symlink(dir / c.entry));
  }
  // The other program's text is written all the same.
  const std::map<std::string, std::string> written = Tree(dir / "out");
  EXPECT_TRUE(written.count("Y.txt") == 1 || written.count("sub/A.txt") == 1);
  for (const auto& [name, bytes] : written) EXPECT_EQ(bytes, kText) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Links, TargetLinkTest,
    testing::Values(
        LinkCase{"FolderLinkedOutside", [](const fs::path& root) { fs::create_directory_symlink("../outside", root / "out/sub"); },
                 88, "Symbolic link, not written through - out/sub\n", "out/sub", false, true},
        LinkCase{"TextLinkedToAFileElsewhere",
                 [](const fs::path& root) { fs::create_symlink(root / "outside/victim.txt", root / "out/Y.txt"); }, 88,
                 "Symbolic link, not written through - out/Y.txt\n", "out/Y.txt"},
        LinkCase{"TextLinkedToNothingYet",
                 [](const fs::path& root) { fs::create_symlink(root / "outside/new.txt", root / "out/Y.txt"); }, 88,
                 "Symbolic link, not written through - out/Y.txt\n", "out/Y.txt"},
        LinkCase{"FifoWhereATextGoes", [](const fs::path& root) { ASSERT_EQ(mkfifo((root / "out/Y.txt").c_str(), 0644), 0); },
                 89, "Not a plain file, not replaced - out/Y.txt\n", "out/Y.txt", true}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// A folder of DIR swapped for a link to one outside, back and forth, all
// through a run: whatever the run meets, nothing lands outside.
TEST(TargetFolderSwap, PutsNothingOutsideWhateverTheRunMeets) {
  if (UnderEmulator()) GTEST_SKIP() << "symbolic links are POSIX's";
  TempDir dir;
  for (int i = 0; i < 300; ++i) Put(dir.path(), "psion/sub/P" + std::to_string(i), kProgram);
  fs::create_directories(dir / "out/sub");
  fs::create_directories(dir / "outside");
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const fs::path sub = dir / "out/sub";
    const fs::path aside = dir / "out/sub.aside";
    while (!done) {
      if (rename(sub.c_str(), aside.c_str()) != 0) continue;
      // Taken meanwhile by the run, which made the folder anew: nothing of
      // ours to take away.
      if (symlink("../outside", sub.c_str()) == 0) {
        std::this_thread::yield();
        unlink(sub.c_str());
      }
      // A run that made the folder anew meanwhile keeps it.
      if (rename(aside.c_str(), sub.c_str()) != 0) fs::remove_all(aside);
    }
  });
  for (int run = 0; run < 5; ++run) RunGleantxt({"-j", "1", "-t", "out", "psion/."}, dir.path(), {"", 60});
  done = true;
  swapper.join();
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

// cp's permissions: a new text gets its program's, less the umask; an
// existing text keeps its own. In both forms, and both ways.
struct ModeCase {
  const char* name;
  mode_t program;
  const char* mask;  // as umask takes it, in octal
  mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class NewTextModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(NewTextModeTest, IsItsProgramsLessTheUmask) {
  if (UnderEmulator()) GTEST_SKIP() << "Windows files have no permission bits";
  const ModeCase& c = GetParam();
  TempDir dir;
  Put(dir.path(), "psion/P", kProgram);
  ASSERT_EQ(chmod((dir / "psion/P").c_str(), c.program), 0);
  Put(dir.path(), "kept.txt", "old\n");
  ASSERT_EQ(chmod((dir / "kept.txt").c_str(), 0640), 0);
  // The way back alike: a private text gives a private program.
  Put(dir.path(), "texts/T.txt", "PROC t:\nENDP\n");
  ASSERT_EQ(chmod((dir / "texts/T.txt").c_str(), c.program), 0);
  const std::string mask = c.mask;
  const auto run = [&](std::vector<std::string> arguments, const std::string& input = "") {
    std::vector<std::string> command = {"sh", "-c", "umask " + mask + "; exec \"$@\"", "sh"};
    for (const std::string& word : ProgramCommand(arguments)) command.push_back(word);
    return RunCommand(command, dir.path(), {.input = input}).exitStatus;
  };
  ASSERT_EQ(run({"-t", "out", "psion/."}), 0);
  ASSERT_EQ(run({"psion/P", "new.txt"}), 0);
  ASSERT_EQ(run({"psion/P", "kept.txt"}), 0);
  EXPECT_EQ(ModeOf(dir / "out/P.txt") & 07777, c.expected);
  EXPECT_EQ(ModeOf(dir / "new.txt") & 07777, c.expected);
  EXPECT_EQ(ModeOf(dir / "kept.txt") & 07777, 0640u);
  ASSERT_EQ(run({"-r", "-t", "back", "texts/."}), 0);
  ASSERT_EQ(run({"-r", "texts/T.txt", "newprog"}), 0);
  EXPECT_EQ(ModeOf(dir / "back/T") & 07777, c.expected);
  EXPECT_EQ(ModeOf(dir / "newprog") & 07777, c.expected);
  // From a pipe, which has no permissions to pass on, as > makes a file.
  ASSERT_EQ(run({"-", "piped.txt"}, kProgram), 0);
  EXPECT_EQ(ModeOf(dir / "piped.txt") & 07777, 0666u & ~static_cast<mode_t>(std::stoul(mask, nullptr, 8)));
}

INSTANTIATE_TEST_SUITE_P(Modes, NewTextModeTest,
                         testing::Values(ModeCase{"PrivateUnder022", 0600, "022", 0600},
                                         ModeCase{"PrivateUnder077", 0600, "077", 0600},
                                         ModeCase{"PublicUnder077", 0644, "077", 0600},
                                         ModeCase{"PublicUnder022", 0644, "022", 0644}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// Two runs started at once onto a DIR that is not there yet: each makes
// it, one converts, and the other converts too or is refused with one
// line; the tree ends whole either way.
TEST(TwoRunsAtOnce, OntoANewTargetBothSucceedOrOneRefusesCleanly) {
  TempDir dir;
  std::map<std::string, std::string> texts;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i % 10) + "/P" + std::to_string(i);
    Put(dir.path(), "psion/" + name, kProgram);
    texts[name + ".txt"] = kText;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove_all(dir / "out");
    RunResult first;
    RunResult second;
    std::thread other([&] { second = RunGleantxt({"-t", "out", "psion/."}, dir.path(), {"", 60}); });
    first = RunGleantxt({"-t", "out", "psion/."}, dir.path(), {"", 60});
    other.join();
    for (const RunResult* run : {&first, &second}) {
      if (run->exitStatus != 0) {
        EXPECT_EQ(run->exitStatus, 70);
        EXPECT_EQ(run->errors, "Error 70 - File in use or write-protected - out\n");
      } else {
        EXPECT_EQ(run->errors, "");
      }
    }
    EXPECT_TRUE(first.exitStatus == 0 || second.exitStatus == 0);
    EXPECT_EQ(Tree(dir / "out"), texts);
  }
}

// The race of a local user against a conversion by root into a folder both
// can write (the system's temporary folder, any sticky folder): the user
// swaps the destination between a file of theirs and a link to a file of
// root's elsewhere. The kernel refuses to follow such a link for root
// (fs.protected_symlinks, switched on for the test); a program that looks
// the link up itself would replace root's file all the same.
// The setting is the machine's, and the runs of this test in other builds
// there switch it too: one that puts back an "off" while another relies on
// it lets the kernel follow the link, and the DOS form then writes through
// it, as a shell's > would. So each run holds a lock on the setting's own
// file (which every build finds without agreeing on another) from the
// switch to the put-back, and an attempt counts only when the setting is
// seen on before and after it (a build without the lock may still put an
// "off" back).
class SymlinkRaceTest : public testing::Test {
 protected:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";

  void SetUp() override {
    if (UnderEmulator()) GTEST_SKIP() << "symbolic links are POSIX's";
    if (geteuid() != 0) GTEST_SKIP() << "the race is run against a conversion by root";
    lock_ = open(kSetting, O_RDONLY | O_CLOEXEC);
    if (lock_ < 0) GTEST_SKIP() << "no fs.protected_symlinks here";
    while (flock(lock_, LOCK_EX) != 0) {
      if (errno != EINTR) GTEST_SKIP() << "fs.protected_symlinks cannot be locked here";
    }
    saved_ = Setting();
    if (!SwitchOn()) GTEST_SKIP() << "fs.protected_symlinks cannot be switched on here";
    switched_ = true;
  }
  void TearDown() override {
    if (switched_) std::ofstream(kSetting) << saved_;
    if (lock_ >= 0) close(lock_);
  }

  static int Setting() {
    int now = -1;
    std::ifstream(kSetting) >> now;
    return now;
  }
  static bool SwitchOn() {
    std::ofstream on(kSetting);
    on << "1";
    on.close();
    return on && Setting() == 1;
  }

 private:
  int lock_ = -1;
  int saved_ = 0;
  bool switched_ = false;
};

TEST_F(SymlinkRaceTest, NeverReplacesTheFileALinkLeadsToInEitherForm) {
  for (const bool tree : {false, true}) {
    SCOPED_TRACE(tree ? "-t" : "the DOS form");
    TempDir dir;
    Put(dir.path(), "psion/Y", kProgram);
    Put(dir.path(), "victim.txt", kVictim);
    const fs::path victim = dir / "victim.txt";
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);

    const pid_t attacker = fork();
    ASSERT_GE(attacker, 0);
    if (attacker == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      const std::string target = (shared / "Y.txt").string();
      const std::string file = (shared / "file").string();
      const std::string link = (shared / "link").string();
      for (;;) {
        const int made = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (made >= 0) close(made);
        rename(file.c_str(), target.c_str());
        // A link left by a move that lost the race is moved all the same.
        [[maybe_unused]] const int linked = symlink(victim.c_str(), link.c_str());
        rename(link.c_str(), target.c_str());
      }
    }
    const std::vector<std::string> arguments =
        tree ? std::vector<std::string>{"-t", "shared", "psion/."} : std::vector<std::string>{"psion/Y", "shared/Y.txt"};
    struct stat before {};
    ASSERT_EQ(lstat(victim.c_str(), &before), 0);
    int attempts = 0;
    int lapses = 0;
    bool replaced = false;
    while (!replaced && attempts < 300 && lapses < 50) {
      const bool on = Setting() == 1 || SwitchOn();
      RunGleantxt(arguments, dir.path());
      if (!on || Setting() != 1) {
        // The kernel may have followed the link: the victim is put back and
        // the attempt not counted.
        ++lapses;
        fs::remove(victim);
        Put(dir.path(), "victim.txt", kVictim);
        lstat(victim.c_str(), &before);
        continue;
      }
      ++attempts;
      replaced = fs::is_symlink(victim) || Slurp(victim) != kVictim;
    }
    kill(attacker, SIGKILL);
    waitpid(attacker, nullptr, 0);
    struct stat after {};
    const bool same = lstat(victim.c_str(), &after) == 0 && after.st_ino == before.st_ino;
    EXPECT_FALSE(replaced) << (same ? "written through the link" : "replaced by another file") << " at attempt "
                           << attempts << " (" << lapses << " not counted)";
    if (!replaced) {
      EXPECT_EQ(attempts, 300) << "fs.protected_symlinks was switched off by another process in " << lapses
                               << " attempts";
    }
  }
}

}  // namespace
}  // namespace gleantxt::e2e
