// Files replaced whole on POSIX: the replacement beside the old file, its
// move over it, and what a signal that ends the process leaves behind.
#ifndef _WIN32

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/PosixPlatform.h"
#include "support/TempDir.h"

namespace gleantxt {
namespace {

namespace fs = std::filesystem;

class PosixReplacementTest : public testing::Test {
 protected:
  void TearDown() override {
    if (top_ >= 0) platform_.CloseFolder(top_);
  }

  // The platform's form of a path in the folder: drive C: is the root.
  std::string Dos(const std::string& name) const { return "C:" + (folder_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const { std::ofstream(folder_ / name) << bytes; }
  std::string Get(const std::string& name) const {
    std::ostringstream bytes;
    bytes << std::ifstream(folder_ / name).rdbuf();
    return bytes.str();
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  // The replacement of the file there, opened as a destination is; or of
  // the file open under old.
  Handle Replace(const std::string& name, const std::string& bytes, Handle old = -1) {
    const bool opened = old < 0;
    if (opened) {
      const Outcome<Handle> found = platform_.Open(Dos(name), Access::kReadWrite, Spelling::kExact);
      EXPECT_TRUE(found.ok()) << name;
      old = found.value();
    }
    const Outcome<Handle> made = platform_.CreateReplacement(Dos(name), old);
    if (opened) {
      EXPECT_TRUE(platform_.Close(old).ok());
    }
    EXPECT_TRUE(made.ok()) << name;
    EXPECT_TRUE(platform_.Write(made.value(), bytes.data(), bytes.size()).ok());
    return made.value();
  }
  // The folder as the top of a target tree, open for as long as the test.
  Handle Folder() {
    if (top_ < 0) {
      const Outcome<Handle> opened = platform_.OpenTargetFolder("C:" + folder_.string());
      EXPECT_TRUE(opened.ok());
      top_ = opened.value();
    }
    return top_;
  }
  Handle New(const std::string& name, const std::string& bytes, Handle like = -1) {
    const Outcome<Handle> made = platform_.CreateNewIn(Folder(), name, like);
    EXPECT_TRUE(made.ok()) << name;
    EXPECT_TRUE(platform_.Write(made.value(), bytes.data(), bytes.size()).ok());
    return made.value();
  }

  const TempDir temp_;
  const fs::path folder_ = temp_.path();
  Handle top_ = -1;
  PosixPlatform platform_{0, nullptr};
};

bool IsReplacementOf(const std::string& entry, const std::string& name) {
  const std::string stem = "." + name + ".gleantxt-";
  return entry.size() == stem.size() + 6 && entry.compare(0, stem.size(), stem) == 0;
}

TEST_F(PosixReplacementTest, OldFileStaysWholeUntilTheMoveAndAnOpenReaderKeepsIt) {
  Put("dst.txt", "old text\n");
  const int reader = open((folder_ / "dst.txt").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  const Handle replacement = Replace("dst.txt", "new text\n");

  const std::set<std::string> during = Names();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(IsReplacementOf(*during.begin(), "dst.txt")) << *during.begin();
  EXPECT_EQ(Get("dst.txt"), "old text\n");

  EXPECT_TRUE(platform_.CommitReplacement(replacement).ok());
  EXPECT_EQ(Get("dst.txt"), "new text\n");
  EXPECT_EQ(Names(), std::set<std::string>{"dst.txt"});
  char kept[32] = {};
  EXPECT_EQ(read(reader, kept, sizeof kept), 9);
  EXPECT_STREQ(kept, "old text\n");
  close(reader);
}

TEST_F(PosixReplacementTest, TheReplacedFileKeepsItsMode) {
  Put("real.txt", "old");
  ASSERT_EQ(chmod((folder_ / "real.txt").c_str(), 0640), 0);
  EXPECT_TRUE(platform_.CommitReplacement(Replace("real.txt", "new")).ok());
  EXPECT_EQ(Get("real.txt"), "new");
  struct stat status;
  ASSERT_EQ(stat((folder_ / "real.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A link is never looked up by hand on the way to a replacement: the open
// that would replace the file refuses it, and a replacement for the file it
// leads to, asked for by the link's name, is refused too, so the caller
// writes that file in place through the link.
TEST_F(PosixReplacementTest, NothingIsReplacedThroughALink) {
  Put("real.txt", "old");
  fs::create_symlink("real.txt", folder_ / "link.txt");
  const Outcome<Handle> both = platform_.Open(Dos("link.txt"), Access::kReadWrite, Spelling::kExact);
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.refusal().extended, ExtendedReason::kSymbolicLink);

  const Outcome<Handle> through = platform_.Open(Dos("link.txt"), Access::kWrite, Spelling::kExact);
  ASSERT_TRUE(through.ok());
  const Outcome<Handle> made = platform_.CreateReplacement(Dos("link.txt"), through.value());
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.refusal().extended, ExtendedReason::kSymbolicLink);
  EXPECT_TRUE(platform_.Close(through.value()).ok());
  EXPECT_EQ(Get("real.txt"), "old");
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
  EXPECT_EQ(Names(), (std::set<std::string>{"link.txt", "real.txt"}));
}

// Made while the name held the file, moved only while it still does: a
// file, a link or a folder put there meanwhile is left as it is.
TEST_F(PosixReplacementTest, TheMoveIsRefusedWhenTheNameNoLongerHoldsTheFileOpened) {
  Put("victim.txt", "victim");
  const std::function<void(const fs::path&)> swaps[] = {
      [this](const fs::path& at) { Put(at.filename().string(), "theirs"); },
      [](const fs::path& at) { fs::create_symlink("victim.txt", at); },
      [](const fs::path& at) { fs::create_directory(at); },
  };
  int n = 0;
  for (const auto& swap : swaps) {
    const std::string name = "dst" + std::to_string(++n) + ".txt";
    SCOPED_TRACE(name);
    Put(name, "old");
    const Handle replacement = Replace(name, "new");
    // Kept aside, not removed: a file made next could get its inode.
    fs::rename(folder_ / name, folder_ / ("aside-" + name));
    swap(folder_ / name);
    const Status moved = platform_.CommitReplacement(replacement);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.refusal().extended, ExtendedReason::kOtherFile);
    EXPECT_EQ(Get("victim.txt"), "victim");
  }
  EXPECT_EQ(Get("dst1.txt"), "theirs");
  EXPECT_TRUE(fs::is_symlink(folder_ / "dst2.txt"));
  EXPECT_TRUE(fs::is_directory(folder_ / "dst3.txt"));
  EXPECT_EQ(Names(), (std::set<std::string>{"aside-dst1.txt", "aside-dst2.txt", "aside-dst3.txt", "dst1.txt",
                                            "dst2.txt", "dst3.txt", "victim.txt"}));
}

// A target tree is reached from its top folder one name at a time: a link
// is refused wherever it stands, a name is never more than one step, and a
// second open of the top folder is refused while the first holds it.
TEST_F(PosixReplacementTest, ATargetTreeIsReachedOneNameAtATimeWithoutLinks) {
  const Handle top = Folder();
  fs::create_directory(folder_ / "real");
  fs::create_directory_symlink("real", folder_ / "folder-link");
  Put("file", "x");
  fs::create_symlink("file", folder_ / "file-link");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);

  for (int twice = 0; twice < 2; ++twice) {
    const Outcome<Handle> made = platform_.MakeFolderIn(top, "sub");
    ASSERT_TRUE(made.ok());
    platform_.CloseFolder(made.value());
  }
  struct Case {
    const char* name;
    ExtendedReason folder;  // what MakeFolderIn says
    ExtendedReason file;    // what OpenIn says
    DosError error;
  };
  for (const Case& c : {Case{"folder-link", ExtendedReason::kSymbolicLink, ExtendedReason::kSymbolicLink, DosError::kAccessDenied},
                        Case{"file-link", ExtendedReason::kSymbolicLink, ExtendedReason::kSymbolicLink, DosError::kAccessDenied},
                        Case{"..", ExtendedReason::kNone, ExtendedReason::kNone, DosError::kPathNotFound},
                        Case{"real/inside", ExtendedReason::kNone, ExtendedReason::kNone, DosError::kPathNotFound}}) {
    SCOPED_TRACE(c.name);
    const Outcome<Handle> made = platform_.MakeFolderIn(top, c.name);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.refusal().error, c.error);
    EXPECT_EQ(made.refusal().extended, c.folder);
    const Outcome<Handle> opened = platform_.OpenIn(top, c.name);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.refusal().extended, c.file);
  }
  EXPECT_EQ(platform_.MakeFolderIn(top, "file").refusal().error, DosError::kAccessDenied);
  EXPECT_EQ(platform_.OpenIn(top, "fifo").refusal().extended, ExtendedReason::kNotAFile);
  EXPECT_EQ(platform_.OpenIn(top, "missing").refusal().error, DosError::kFileNotFound);

  const Outcome<std::vector<FolderEntry>> listed = platform_.ListFolderIn(top);
  ASSERT_TRUE(listed.ok());
  std::set<std::string> links;
  for (const FolderEntry& entry : listed.value()) {
    if (entry.link) links.insert(entry.name);
  }
  EXPECT_EQ(links, (std::set<std::string>{"file-link", "folder-link"}));

  const Outcome<Handle> again = platform_.OpenTargetFolder("C:" + folder_.string());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.refusal().extended, ExtendedReason::kLockViolation);
  EXPECT_TRUE(fs::is_empty(folder_ / "real"));
}

// As cp gives them: the permission bits of the file it is made like, less
// the umask; with none to go by, those of any new file.
TEST_F(PosixReplacementTest, ANewFileGetsThePermissionsOfItsProgramLessTheUmask) {
  struct Case {
    mode_t program;  // 0: none
    mode_t mask;
    mode_t expected;
  };
  int n = 0;
  for (const Case& c : {Case{0, 022, 0644}, Case{0600, 022, 0600}, Case{0644, 077, 0600}, Case{0755, 022, 0755},
                        Case{04755, 0, 0755}}) {
    const std::string name = "new" + std::to_string(++n) + ".txt";
    SCOPED_TRACE(name);
    Handle like = -1;
    if (c.program != 0) {
      Put("program" + std::to_string(n), "x");
      ASSERT_EQ(chmod((folder_ / ("program" + std::to_string(n))).c_str(), c.program), 0);
      const Outcome<Handle> opened = platform_.Open(Dos("program" + std::to_string(n)), Access::kRead, Spelling::kExact);
      ASSERT_TRUE(opened.ok());
      like = opened.value();
    }
    const mode_t mask = umask(c.mask);
    const Handle made = New(name, "text", like);
    EXPECT_TRUE(platform_.CommitReplacement(made).ok());
    ASSERT_TRUE(platform_.Create(Dos("created-" + name), Spelling::kExact, like).ok());
    umask(mask);
    if (like >= 0) {
      EXPECT_TRUE(platform_.Close(like).ok());
    }
    for (const std::string& made : {name, "created-" + name}) {
      struct stat status;
      ASSERT_EQ(stat((folder_ / made).c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.expected) << made;
    }
    EXPECT_EQ(Get(name), "text");
  }
}

// The DOS sequence: the destination created, opened, then replaced whole.
// Whether the file is still as this run made it, or was given another mode
// since, the replacement ends with the mode the file had.
TEST_F(PosixReplacementTest, ADestinationTheRunCreatedEndsWithTheModeItHad) {
  const mode_t mask = umask(027);
  struct Case {
    const char* name;
    mode_t changedTo;  // 0: left as created
    mode_t expected;
  };
  for (const Case& c : {Case{"made.txt", 0, 0640}, Case{"changed.txt", 0604, 0604}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform_.Create(Dos(c.name), Spelling::kExact, -1).ok());
    const Outcome<Handle> opened = platform_.Open(Dos(c.name), Access::kWrite, Spelling::kExact);
    ASSERT_TRUE(opened.ok());
    if (c.changedTo != 0) {
      ASSERT_EQ(chmod((folder_ / c.name).c_str(), c.changedTo), 0);
    }
    EXPECT_TRUE(platform_.CommitReplacement(Replace(c.name, "text", opened.value())).ok());
    EXPECT_TRUE(platform_.Close(opened.value()).ok());
    struct stat status;
    ASSERT_EQ(stat((folder_ / c.name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.expected);
    EXPECT_EQ(Get(c.name), "text");
  }
  umask(mask);
  EXPECT_EQ(Names(), (std::set<std::string>{"changed.txt", "made.txt"}));
}

TEST_F(PosixReplacementTest, ADiscardedOrRefusedReplacementLeavesTheFolderAsItWas) {
  Put("dst.txt", "old");
  platform_.DiscardReplacement(Replace("dst.txt", "new"));
  EXPECT_EQ(Names(), std::set<std::string>{"dst.txt"});
  EXPECT_EQ(Get("dst.txt"), "old");

  const Outcome<Handle> old = platform_.Open(Dos("dst.txt"), Access::kRead, Spelling::kExact);
  ASSERT_TRUE(old.ok());
  const Outcome<Handle> nowhere = platform_.CreateReplacement(Dos("missing/dst.txt"), old.value());
  EXPECT_TRUE(platform_.Close(old.value()).ok());
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.refusal().error, DosError::kPathNotFound);
}

TEST_F(PosixReplacementTest, ThreadsReplaceTheirOwnFilesAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kFilesEach = 20;
  std::vector<std::thread> threads;
  const Handle top = Folder();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, top] {
      for (int f = 0; f < kFilesEach; ++f) {
        // Built by append: g++ 12 misreads '"f" + std::string' as an
        // overlapping copy in an optimised build.
        std::string name(1, 'f');
        name.append(std::to_string(t)).append(1, '_').append(std::to_string(f));
        const Outcome<Handle> made = platform_.CreateNewIn(top, name, -1);
        if (!made.ok()) continue;
        EXPECT_TRUE(platform_.Write(made.value(), name.data(), name.size()).ok());
        EXPECT_TRUE(platform_.CommitReplacement(made.value()).ok());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::set<std::string> names = Names();
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kFilesEach));
  for (const std::string& name : names) EXPECT_EQ(Get(name), name);
}

// A new file: nothing in the folder while it is written, then the whole file
// under its name, with the mode of any new file; one that took the name
// meanwhile is kept, and a discarded one leaves nothing either.
TEST_F(PosixReplacementTest, ANewFileAppearsWholeOrNotAtAllAndNeverOverAnother) {
  const Handle made = New("new.txt", "text");
  EXPECT_EQ(Names(), std::set<std::string>{});
  EXPECT_TRUE(platform_.CommitReplacement(made).ok());
  EXPECT_EQ(Get("new.txt"), "text");

  const Handle late = New("taken.txt", "mine");
  Put("taken.txt", "theirs");
  const Status linked = platform_.CommitReplacement(late);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.refusal().extended, ExtendedReason::kOtherFile);
  EXPECT_EQ(Get("taken.txt"), "theirs");

  platform_.DiscardReplacement(New("dropped.txt", ""));
  EXPECT_EQ(Names(), (std::set<std::string>{"new.txt", "taken.txt"}));
}

// Every openat with O_TMPFILE refused from here on in this process, as a
// file system without such files refuses it.
bool RefuseNamelessFiles() {
  constexpr unsigned kTemporaryFlag = __O_TMPFILE & ~O_DIRECTORY;
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTemporaryFlag, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the host makes no nameless files, a new file is a hidden one beside
// its name, moved into place.
TEST_F(PosixReplacementTest, WhereNamelessFilesAreRefusedANewFileIsAHiddenOneMovedIntoPlace) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Handle top = Folder();
    if (!RefuseNamelessFiles()) _exit(3);
    const Outcome<Handle> made = platform_.CreateNewIn(top, "new.txt", -1);
    if (!made.ok() || !platform_.Write(made.value(), "text", 4).ok()) _exit(4);
    const std::set<std::string> during = Names();
    if (during.size() != 1 || !IsReplacementOf(*during.begin(), "new.txt")) _exit(5);
    _exit(platform_.CommitReplacement(made.value()).ok() ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filter could be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(), std::set<std::string>{"new.txt"});
  EXPECT_EQ(Get("new.txt"), "text");

  // Nor over a file that took the name meanwhile.
  const pid_t again = fork();
  ASSERT_GE(again, 0);
  if (again == 0) {
    const Handle top = Folder();
    if (!RefuseNamelessFiles()) _exit(3);
    const Outcome<Handle> made = platform_.CreateNewIn(top, "new.txt", -1);
    if (!made.ok() || !platform_.Write(made.value(), "mine", 4).ok()) _exit(4);
    const Status moved = platform_.CommitReplacement(made.value());
    _exit(!moved.ok() && moved.refusal().extended == ExtendedReason::kOtherFile ? 0 : 6);
  }
  ASSERT_EQ(waitpid(again, &status, 0), again);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(), std::set<std::string>{"new.txt"});
  EXPECT_EQ(Get("new.txt"), "text");
}

// Every fdatasync refused from here on in this process, as a disk that
// cannot write its data out refuses it.
bool RefuseFlushes() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fdatasync, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// With moves flushed, a text the disk could not take whole never takes the
// name: the old file stays, the new one goes, for a replacement and a new
// file alike; unflushed, the same moves go through.
TEST_F(PosixReplacementTest, AFlushTheDiskRefusesKeepsTheOldFile) {
  Put("dst.txt", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Handle top = Folder();
    if (!RefuseFlushes()) _exit(3);
    const Handle unflushed = Replace("dst.txt", "first");
    if (!platform_.CommitReplacement(unflushed).ok()) _exit(4);
    platform_.FlushBeforeMoves(true);
    const Handle replacement = Replace("dst.txt", "second");
    const Status replaced = platform_.CommitReplacement(replacement);
    const Outcome<Handle> made = platform_.CreateNewIn(top, "new.txt", -1);
    if (!made.ok() || !platform_.Write(made.value(), "new", 3).ok()) _exit(5);
    const Status linked = platform_.CommitReplacement(made.value());
    _exit(!replaced.ok() && !linked.ok() ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filter could be set here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get("dst.txt"), "first");
  EXPECT_EQ(Names(), std::set<std::string>{"dst.txt"});
}

// A child makes a replacement in each of several threads and waits; the
// signal from outside must leave the old files and nothing else.
struct SignalCase {
  const char* name;
  int signal;
};

// A case shows as its name where a test reports it.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class ReplacementAtSignalTest : public PosixReplacementTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(ReplacementAtSignalTest, RemovesEveryOpenReplacementAndEndsByTheSignal) {
  Put("a.txt", "old a");
  Put("b.txt", "old b");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // A signal the test's own starter ignores (nohup ignores SIGHUP) would
    // be left ignored by the program, as it must be; the case is about one
    // that ends the process.
    signal(GetParam().signal, SIG_DFL);
    platform_.TakeOverFailureHandling();
    Folder();
    std::vector<std::thread> threads;
    for (const char* name : {"a.txt", "b.txt"}) {
      threads.emplace_back([this, name] { Replace(name, "half"); });
    }
    threads.emplace_back([this] { New("c.txt", "half"); });
    for (std::thread& thread : threads) thread.join();
    if (write(ready[1], "r", 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(Names().size(), 4u);
  kill(child, GetParam().signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(Get("a.txt"), "old a");
  EXPECT_EQ(Get("b.txt"), "old b");
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplacementAtSignalTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                         SignalCase{"Hangup", SIGHUP}, SignalCase{"Quit", SIGQUIT},
                                         SignalCase{"BrokenPipeSentByAnother", SIGPIPE}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32
