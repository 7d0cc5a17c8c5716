// The file layer against the real file system: refusals, second names of the
// source, devices, media that fill up or refuse writing, and what keeps
// files from being lost: programs never written over, pipes and FIFOs as
// sources, locks between runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/SourceFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kParagraphs = {"PROC main:", "  PRINT \"Hello\"", "", "ENDP"};
const std::string kSource = SourceOf(kParagraphs);
const std::string kLines = LinesOf(kParagraphs);

// A working folder that can also be reached from the root and from its
// parent.
class Folder : public TempDir {
 public:
  // The folder from the root, with '\' between the components.
  std::string FromRoot() const {
    std::string dos;
    for (char byte : path().string()) dos += byte == '/' ? '\\' : byte;
    return dos;
  }
  RunResult Run(const std::vector<std::string>& arguments) const { return RunGleantxt(arguments, path()); }
};

// Puts a command in front of the program (and of any emulator) for a scope.
class CommandPrefix {
 public:
  explicit CommandPrefix(const std::string& prefix) {
    const char* old = std::getenv("GLEANTXT_EMULATOR");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    const std::string command = had_ ? prefix + " " + saved_ : prefix;
    setenv("GLEANTXT_EMULATOR", command.c_str(), 1);
  }
  ~CommandPrefix() {
    if (had_) {
      setenv("GLEANTXT_EMULATOR", saved_.c_str(), 1);
    } else {
      unsetenv("GLEANTXT_EMULATOR");
    }
  }
  CommandPrefix(const CommandPrefix&) = delete;
  CommandPrefix& operator=(const CommandPrefix&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(FileAccessEndToEnd, AMissingSourceIsNotFoundAndNothingIsCreated) {
  Folder dir;
  const RunResult result = dir.Run({"gone.opl", "out.txt"});
  EXPECT_EQ(result.errors, "File not found - GONE.OPL\r\n");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, 53);
  EXPECT_TRUE(dir.Names().empty());
}

// --- A second name of the source ---------------------------------------------

struct SameFileCase {
  const char* what;
  std::string source;
  std::string destination;
  // In both names "@" stands for the folder's own name, "~" for the folder
  // from the root.
};

void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.what; }

class SameFileTest : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, IsAlreadyOpenAndTheSourceIsUnchanged) {
  if (UnderEmulator() && std::string(GetParam().what).find("link") != std::string::npos) {
    GTEST_SKIP() << "links are a POSIX matter";
  }
  Folder dir;
  dir.Write("src.opl", kSource);
  fs::create_hard_link(dir.path() / "src.opl", dir.path() / "hard.opl");
  fs::create_symlink("src.opl", dir.path() / "soft.opl");
  const auto expand = [&dir](std::string name) {
    if (const std::size_t at = name.find('@'); at != std::string::npos) name.replace(at, 1, dir.name());
    if (const std::size_t at = name.find('~'); at != std::string::npos) name.replace(at, 1, dir.FromRoot());
    return name;
  };
  const std::string source = expand(GetParam().source);
  std::string sourceWord = source;
  for (char& byte : sourceWord) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));

  const RunResult result = dir.Run({source, expand(GetParam().destination)});
  EXPECT_EQ(result.errors, "File already open - " + sourceWord + "\r\n");
  EXPECT_EQ(result.exitStatus, 55);
  EXPECT_EQ(dir.Read("src.opl"), kSource);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src.opl", "hard.opl", "soft.opl"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, SameFileTest,
    testing::Values(SameFileCase{"other letters", "src.opl", "SRC.OPL"},
                    SameFileCase{"mixed letters", "src.opl", "Src.Opl"},
                    SameFileCase{"through dot", "src.opl", ".\\src.opl"},
                    SameFileCase{"through dot dot", "src.opl", "..\\@\\src.opl"},
                    SameFileCase{"through a folder and back", "src.opl", "x\\..\\src.opl"},
                    SameFileCase{"from the root", "src.opl", "~\\SRC.OPL"},
                    SameFileCase{"relative against the root", "~\\src.opl", "src.opl"},
                    SameFileCase{"slashes for backslashes", "src.opl", "./src.opl"},
                    SameFileCase{"slashes from the root", "src.opl", "/tmp/@/src.opl"},
                    SameFileCase{"a hard link", "src.opl", "hard.opl"},
                    SameFileCase{"a symbolic link", "src.opl", "soft.opl"},
                    SameFileCase{"a symbolic link as the source", "soft.opl", "src.opl"}));

// --- Names --------------------------------------------------------------------

class BadDestinationTest : public testing::TestWithParam<const char*> {};

TEST_P(BadDestinationTest, IsABadFileNameShownWithTheDestinationWord) {
  Folder dir;
  dir.Write("src.opl", kSource);
  const RunResult result = dir.Run({"src.opl", GetParam()});
  std::string word = GetParam();
  for (char& byte : word) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
  EXPECT_EQ(result.errors, "Bad file name - " + word + "\r\n");
  EXPECT_EQ(result.exitStatus, 64);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"src.opl"});
}

INSTANTIATE_TEST_SUITE_P(Names, BadDestinationTest,
                         testing::Values("*.txt", "out.?", "sub\\*", "..\\..\\.."));

// A name that ends in a separator names a folder; a file is not one, and
// neither it nor a new file is touched.
struct TrailingCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string errors;
};

void PrintTo(const TrailingCase& c, std::ostream* out) { *out << c.name; }

class TrailingSeparatorTest : public testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingSeparatorTest, IsPathNotFoundAndCreatesNothing) {
  Folder dir;
  dir.Write("src.opl", kSource);
  dir.Write("old.txt", "old");
  const RunResult result = dir.Run(GetParam().arguments);
  EXPECT_EQ(result.errors, GetParam().errors);
  EXPECT_EQ(result.exitStatus, 76);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src.opl", "old.txt"}));
  EXPECT_EQ(dir.Read("old.txt"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrailingSeparatorTest,
    testing::Values(TrailingCase{"NewDestination", {"src.opl", "newf.txt/"}, "Error 76 - Path not found - NEWF.TXT/\r\n"},
                    TrailingCase{"ExistingDestination", {"src.opl", "old.txt\\"},
                                 "Error 76 - Path not found - OLD.TXT\\\r\n"},
                    TrailingCase{"Source", {"src.opl/", "out.txt"}, "Error 76 - Path not found - SRC.OPL/\r\n"}),
    [](const testing::TestParamInfo<TrailingCase>& info) { return std::string(info.param.name); });

// A name met in a loop may have been made to drive the terminal: its
// control bytes are shown as escapes in every message, never sent.
struct ControlNameCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string errors;
  int exitStatus;
};

void PrintTo(const ControlNameCase& c, std::ostream* out) { *out << c.name; }

class ControlNameTest : public testing::TestWithParam<ControlNameCase> {};

TEST_P(ControlNameTest, ShowsEachControlByteAsAnEscape) {
  const ControlNameCase& c = GetParam();
  Folder dir;
  dir.Write("src.opl", kSource);
  const RunResult result = dir.Run(c.arguments);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"src.opl"});
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlNameTest,
    testing::Values(ControlNameCase{"TitleSequenceAsTheSource", {"\x1b]0;title\x07", "x"},
                                    "Bad file name - \\x1B]0;TITLE\\x07\r\n", 64},
                    ControlNameCase{"EscapeAndDeleteAsTheDestination", {"src.opl", "out\x1b[2J\x7f.txt"},
                                    "Bad file name - OUT\\x1B[2J\\x7F.TXT\r\n", 64}),
    [](const testing::TestParamInfo<ControlNameCase>& info) { return std::string(info.param.name); });

TEST(FileAccessEndToEnd, ASourceFindsItsFileWhateverTheCase) {
  Folder dir;
  dir.Write("Src.Opl", kSource);
  dir.Write("OUT.txt", "old");
  const RunResult result = dir.Run({"SRC.opl", "OUT.txt"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Src.Opl", "OUT.txt"}));
  EXPECT_EQ(dir.Read("OUT.txt"), kLines);
}

TEST(FileAccessEndToEnd, ADestinationInAMissingFolderIsError76NamingTheDestination) {
  Folder dir;
  dir.Write("src.opl", kSource);
  const RunResult result = dir.Run({"src.opl", "nodir\\out.txt"});
  EXPECT_EQ(result.errors, "Error 76 - Path not found - NODIR\\OUT.TXT\r\n");
  EXPECT_EQ(result.exitStatus, 76);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"src.opl"});
}

TEST(FileAccessEndToEnd, AReadOnlyDestinationIsError75AndKeepsItsBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (UnderEmulator()) GTEST_SKIP() << "the emulator would need a prefix of its own for that user";
  Folder dir;
  dir.Write("src.opl", kSource);
  dir.Write("out.txt", "keep me");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.path() / "src.opl", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
  fs::permissions(dir.path() / "out.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunResult result;
  {
    const ProgramForAnyone reachable;
    const CommandPrefix nobody("setpriv --reuid=65534 --regid=65534 --clear-groups");
    result = dir.Run({"src.opl", "out.txt"});
  }
  EXPECT_EQ(result.errors, "Error 75 - Access denied - OUT.TXT\r\n");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, 75);
  EXPECT_EQ(dir.Read("out.txt"), "keep me");
}

// --- Replacing a destination ----------------------------------------------------

TEST(FileAccessEndToEnd, AnExistingLongerDestinationEndsAsExactlyTheNewOutput) {
  Folder dir;
  dir.Write("src.opl", kSource);
  dir.Write("out.txt", std::string(10000, 'o'));
  EXPECT_EQ(dir.Run({"src.opl", "out.txt"}).errors, "");
  EXPECT_EQ(dir.Read("out.txt"), kLines);
}

TEST(FileAccessEndToEnd, ASourceShorterThanTheBufferLeavesAnExistingDestinationEmpty) {
  Folder dir;
  dir.Write("src.opl", SourceOf(kParagraphs, 0));
  dir.Write("out.txt", std::string(3000, 'o'));
  EXPECT_EQ(dir.Run({"src.opl", "out.txt"}).errors, "");
  EXPECT_TRUE(fs::exists(dir.path() / "out.txt"));
  EXPECT_EQ(fs::file_size(dir.path() / "out.txt"), 0U);
}

// --- Devices ------------------------------------------------------------------------

TEST(FileAccessEndToEnd, OutputDevicesAreNoSource) {
  for (const char* device : {"SCRN:", "LPT1:", "CONS:", "lpt2:bin"}) {
    Folder dir;
    const RunResult result = dir.Run({device, "out.txt"});
    std::string word = device;
    for (char& byte : word) byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    EXPECT_EQ(result.errors, "Error 54 - Device cannot be used there - " + word + "\r\n") << device;
    EXPECT_EQ(result.exitStatus, 54) << device;
    EXPECT_TRUE(dir.Names().empty()) << device;
  }
}

TEST(FileAccessEndToEnd, PipeIsUnavailableInEitherPlace) {
  Folder dir;
  dir.Write("src.opl", kSource);
  EXPECT_EQ(dir.Run({"PIPE:", "out.txt"}).errors, "Error 68 - Device unavailable - PIPE:\r\n");
  const RunResult destination = dir.Run({"src.opl", "pipe:"});
  EXPECT_EQ(destination.errors, "Error 68 - Device unavailable - PIPE:\r\n");
  EXPECT_EQ(destination.exitStatus, 68);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"src.opl"});
}

TEST(FileAccessEndToEnd, TheConsoleAsDestinationShowsTheLinesOnStandardOutput) {
  Folder dir;
  const std::vector<std::string> paragraphs = {"one", "\x1A" "two\x7F\xE9", "three"};
  dir.Write("src.opl", SourceOf(paragraphs));
  const RunResult result = dir.Run({"src.opl", "cons:"});
  // A device never gets 0x1A.
  EXPECT_EQ(result.output, "one\r\ntwo\x7F\xE9\r\nthree\r\n");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"src.opl"});
}

TEST(FileAccessEndToEnd, AFullDeviceIsADeviceError) {
  if (UnderEmulator()) GTEST_SKIP() << "/dev/full is a POSIX device";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Folder dir;
  dir.Write("src.opl", kSource);
  const RunResult result = dir.Run({"src.opl", "/dev/full"});
  EXPECT_EQ(result.errors, "Device I/O error\r\n");
  EXPECT_EQ(result.exitStatus, 57);
}

// --- A disk that fills up ---------------------------------------------------------

// A small disk, and one that fills only once a second thread writes the
// output, which it does from 8 MiB on.
TEST(FileAccessEndToEnd, ADiskFillingUpIsDiskFullAndKeepsTheWholeLinesWrittenOutBefore) {
  if (UnderEmulator()) GTEST_SKIP() << "the mount namespace is a Linux matter";
  for (const std::size_t kib : {64U, 10240U}) {
    SCOPED_TRACE(kib);
    Folder dir;
    std::vector<std::string> paragraphs;
    for (std::size_t i = 0; i < kib * 24; ++i) paragraphs.push_back("LINE " + std::to_string(i) + " " + std::string(90, 'x'));
    const std::string lines = LinesOf(paragraphs);
    ASSERT_GT(lines.size(), 2U * kib * 1024U);
    dir.Write("src.opl", SourceOf(paragraphs));
    fs::create_directory(dir.path() / "disk");
    // Inside a mount namespace of its own, a disk of that size; the program
    // runs on it and what it wrote is copied out before the namespace goes.
    const std::string disk = (dir.path() / "disk").string();
    dir.Write("inside.sh", "#!/bin/sh\n"
                           "mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs " + disk + " || exit 99\n"
                           "touch " + (dir.path() / "mounted").string() + "\n"
                           "cd " + disk + " || exit 99\n"
                           "\"$@\"\n"
                           "status=$?\n"
                           "cp out.txt ../copy.txt\n"
                           "exit $status\n");
    fs::permissions(dir.path() / "inside.sh", fs::perms::owner_all);
    RunResult result;
    {
      const CommandPrefix inside("unshare -m " + (dir.path() / "inside.sh").string());
      result = RunGleantxt({"..\\src.opl", "out.txt"}, dir.path());
    }
    if (!fs::exists(dir.path() / "mounted")) {
      GTEST_SKIP() << "no small disk could be mounted here (" << result.errors
                   << "); the in-memory platform's full-disk tests cover this";
    }
    EXPECT_EQ(result.errors, "Disk full\r\n");
    EXPECT_EQ(result.exitStatus, 61);
    const std::string kept = dir.Read("copy.txt");
    // The lines that fitted are there, each of them whole, and nothing else.
    EXPECT_GE(kept.size(), kib * 512U);
    EXPECT_LT(kept.size(), lines.size());
    EXPECT_EQ(kept, lines.substr(0, kept.size()));
    EXPECT_EQ(lines.substr(kept.size(), 5), "LINE ");
  }
}

TEST(FileAccessEndToEnd, TheFileSizeLimitIsDiskFullWithWholeLinesKept) {
  if (UnderEmulator()) GTEST_SKIP() << "the file size limit is a POSIX matter";
  // Met by the one thread, and by the second one that writes from 8 MiB on.
  for (const std::size_t kib : {16U, 10240U}) {
    SCOPED_TRACE(kib);
    Folder dir;
    std::vector<std::string> paragraphs;
    for (std::size_t i = 0; i < kib * 25; ++i) paragraphs.push_back("LINE " + std::to_string(i) + " " + std::string(90, 'x'));
    const std::string lines = LinesOf(paragraphs);
    ASSERT_GT(lines.size(), kib * 1024U);
    dir.Write("src.opl", SourceOf(paragraphs));
    dir.Write("limited.sh", "#!/bin/sh\nulimit -f " + std::to_string(kib) + " || exit 99\nexec \"$@\"\n");
    fs::permissions(dir.path() / "limited.sh", fs::perms::owner_all);
    RunResult result;
    {
      const CommandPrefix limited((dir.path() / "limited.sh").string());
      result = RunGleantxt({"src.opl", "out.txt"}, dir.path());
    }
    // Not ended by SIGXFSZ: a message, and the full disk's status.
    EXPECT_EQ(result.errors, "Disk full\r\n");
    EXPECT_EQ(result.exitStatus, 61);
    const std::string kept = dir.Read("out.txt");
    EXPECT_GT(kept.size(), 0U);
    EXPECT_LE(kept.size(), kib * 1024U);
    EXPECT_EQ(kept, lines.substr(0, kept.size()));
    EXPECT_EQ(kept.substr(kept.size() - std::min<std::size_t>(kept.size(), 2)), "\r\n") << "a line cut short";
  }
}

// --- Nothing lost in silence ----------------------------------------------------

namespace safety {

// Writes the bytes into a FIFO from a child process, which gives up after a
// while if nobody ever reads them. The writer has the FIFO open before the
// constructor returns: a program that opened it before any writer would read
// it as empty, at once, which is another case. A read end held here makes
// that open go through without a reader; it reads nothing and is closed only
// once the writer is done, so the writer never meets a FIFO without readers.
class FifoWriter {
 public:
  FifoWriter(const fs::path& fifo, const std::string& bytes) {
    keeper_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int ready[2];
    if (keeper_ < 0 || pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      alarm(30);
      close(keeper_);
      close(ready[0]);
      const int descriptor = open(fifo.c_str(), O_WRONLY);
      if (descriptor < 0) _exit(1);
      close(ready[1]);
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t put = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put <= 0) _exit(2);
        done += static_cast<std::size_t>(put);
      }
      _exit(close(descriptor) == 0 ? 0 : 3);
    }
    close(ready[1]);
    // Reads as ended once the child has opened the FIFO (or has died).
    char none;
    while (read(ready[0], &none, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
  }
  ~FifoWriter() {
    if (child_ > 0) waitpid(child_, nullptr, 0);
    if (keeper_ >= 0) close(keeper_);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  // 0 when every byte went into the FIFO.
  int Status() {
    if (child_ <= 0) return -1;
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int keeper_ = -1;
  pid_t child_ = -1;
};

void MakeFifo(const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }

}  // namespace safety

TEST(NothingLost, AProgramIsNeverWrittenOver) {
  Folder dir;
  dir.Write("src.opl", kSource);
  const std::string program = EditorFile("PROC main:\x06" "ENDP\x06\x06", 16) + "\x01";
  dir.Write("prog.opl", program);
  const RunResult result = dir.Run({"src.opl", "prog.opl"});
  EXPECT_EQ(result.errors, "File already exists - PROG.OPL\r\n");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, 58);
  EXPECT_EQ(dir.Read("prog.opl"), program);
  EXPECT_EQ(dir.Read("src.opl"), kSource);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src.opl", "prog.opl"}));
}

// A program cut short after its identifiers, and a file that cannot be read
// (which may be a program), are kept as a program is; run as an ordinary
// user, for whom a write-only file really cannot be read.
struct GuardCase {
  const char* name;
  std::string bytes;
  fs::perms mode;
  std::string errors;
  int exitStatus;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class GuardTest : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, KeepsWhatMayBeAProgram) {
  const GuardCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (UnderEmulator()) GTEST_SKIP() << "the emulator would need a prefix of its own for that user";
  Folder dir;
  dir.Write("src.opl", kSource);
  dir.Write("dst.opl", c.bytes);
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_all);
  fs::permissions(dir.path() / "src.opl", readable);
  fs::permissions(dir.path() / "dst.opl", c.mode);
  RunResult result;
  {
    const ProgramForAnyone reachable;
    const CommandPrefix nobody("setpriv --reuid=65534 --regid=65534 --clear-groups");
    result = dir.Run({"src.opl", "dst.opl"});
  }
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(dir.Read("dst.opl"), c.exitStatus == 0 ? kLines : c.bytes);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src.opl", "dst.opl"}));
}

const fs::perms kEveryoneWrites = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
const fs::perms kEveryoneReadsAndWrites = kEveryoneWrites | fs::perms::owner_read | fs::perms::group_read |
                                          fs::perms::others_read;

INSTANTIATE_TEST_SUITE_P(
    Destinations, GuardTest,
    testing::Values(GuardCase{"WriteOnly", "PROC main:\r\n", kEveryoneWrites, "Error 75 - Access denied - DST.OPL\r\n",
                              75},
                    GuardCase{"ProgramCutTo35Bytes", EditorFile("", 0).substr(0, 35), kEveryoneReadsAndWrites,
                              "File already exists - DST.OPL\r\n", 58},
                    GuardCase{"ProgramCutTo12Bytes", EditorFile("", 0).substr(0, 12), kEveryoneReadsAndWrites,
                              "File already exists - DST.OPL\r\n", 58},
                    GuardCase{"TextOf12Bytes", "PROC main:\r\n", kEveryoneReadsAndWrites, "", 0}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// Standard output redirected onto the source by the shell that runs the
// program: the console is the source then, and the source must be kept.
// Under Wine the handle bash gave has no file information, only its file
// ID, and is known by the source's.
struct OntoSourceCase {
  const char* name;
  const char* redirection;
  const char* device;
};

void PrintTo(const OntoSourceCase& c, std::ostream* out) { *out << c.name; }

class ConsoleOntoSourceTest : public testing::TestWithParam<OntoSourceCase> {};

TEST_P(ConsoleOntoSourceTest, IsRefusedAndTheSourceKept) {
  const OntoSourceCase& c = GetParam();
  Folder dir;
  dir.Write("w.opl", kSource);
  dir.Write("onto.sh", std::string("#!/bin/bash\nexec \"$@\" ") + c.redirection + " w.opl\n");
  fs::permissions(dir.path() / "onto.sh", fs::perms::owner_all);
  RunResult result;
  {
    const CommandPrefix onto((dir.path() / "onto.sh").string());
    // No terminal here, so SCRN: falls back to standard output as well.
    result = RunGleantxt({"w.opl", c.device}, dir.path());
  }
  EXPECT_EQ(result.errors, "File already open - W.OPL\r\n");
  EXPECT_EQ(result.exitStatus, 55);
  EXPECT_EQ(dir.Read("w.opl"), kSource);
}

INSTANTIATE_TEST_SUITE_P(Redirections, ConsoleOntoSourceTest,
                         testing::Values(OntoSourceCase{"ConsoleReadWrite", "1<>", "CONS:"},
                                         OntoSourceCase{"ConsoleAppended", ">>", "CONS:"},
                                         OntoSourceCase{"ScreenReadWrite", "1<>", "scrn:"},
                                         OntoSourceCase{"ScreenAppended", ">>", "scrn:"}),
                         [](const testing::TestParamInfo<OntoSourceCase>& info) { return std::string(info.param.name); });

// Standard output that the shell sent to a file is a disk file: a full disk
// is "Disk full" and leaves whole lines, whatever name reached it; closed,
// it is no device at all.
struct ConsoleFileCase {
  const char* name;
  std::string script;  // "$@" is the program
  std::string old;     // what the file held before
  std::string errors;
  int exitStatus;
};

void PrintTo(const ConsoleFileCase& c, std::ostream* out) { *out << c.name; }

class ConsoleFileTest : public testing::TestWithParam<ConsoleFileCase> {};

TEST_P(ConsoleFileTest, FollowsWhatStandardOutputIs) {
  if (UnderEmulator()) GTEST_SKIP() << "the file size limit and closed descriptors are POSIX matters";
  const ConsoleFileCase& c = GetParam();
  Folder dir;
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 400; ++i) paragraphs.push_back("LINE " + std::to_string(i) + " " + std::string(90, 'x'));
  const std::string lines = LinesOf(paragraphs);
  dir.Write("src.opl", SourceOf(paragraphs));
  dir.Write("out.txt", c.old);
  dir.Write("run.sh", "#!/bin/sh\n" + c.script + "\n");
  fs::permissions(dir.path() / "run.sh", fs::perms::owner_all);
  RunResult result;
  {
    const CommandPrefix run((dir.path() / "run.sh").string());
    result = RunGleantxt({"src.opl"}, dir.path());
  }
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  const std::string out = dir.Read("out.txt");
  ASSERT_EQ(out.substr(0, c.old.size()), c.old);
  const std::string kept = out.substr(c.old.size());
  EXPECT_EQ(kept, lines.substr(0, kept.size()));
  if (c.exitStatus == 61) {
    EXPECT_GT(kept.size(), 0U);
    EXPECT_LT(kept.size(), lines.size());
    EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n") << "a line cut short";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ConsoleFileTest,
    testing::Values(
        ConsoleFileCase{"ConsoleOnAFullDisk", "ulimit -f 16 || exit 99; exec \"$@\" CONS: > out.txt", "",
                        "Disk full\r\n", 61},
        ConsoleFileCase{"DevStdoutOnAFullDisk", "ulimit -f 16 || exit 99; exec \"$@\" /dev/stdout > out.txt", "",
                        "Disk full\r\n", 61},
        ConsoleFileCase{"ConsoleAppendedOnAFullDisk", "ulimit -f 16 || exit 99; exec \"$@\" CONS: >> out.txt",
                        "kept before\r\n", "Disk full\r\n", 61},
        ConsoleFileCase{"ConsoleClosed", "exec \"$@\" CONS: >&-", "", "Error 68 - Device unavailable - CONS:\r\n", 68},
        ConsoleFileCase{"StandardOutputClosed", "exec \"$@\" - >&-", "", "Error 68 - Device unavailable - -\r\n",
                        68}),
    [](const testing::TestParamInfo<ConsoleFileCase>& info) { return std::string(info.param.name); });

struct UnpositionedCase {
  const char* what;
  std::string source;
};

void PrintTo(const UnpositionedCase& c, std::ostream* out) { *out << c.what; }

class UnpositionedSourceTest : public testing::TestWithParam<UnpositionedCase> {};

// A source that is read back and forth: a program-editor file's header is
// read twice, and a paragraph cut by the end of a block is read again.
const UnpositionedCase kUnpositioned[] = {
    {"a program-editor file", EditorFile("PROC main:\x06" "  PRINT 1\x06" "ENDP\x06\x06", 26) + "\x01" +
                                  std::string(300, '\x06')},
    {"a source larger than a pipe holds", BigSource(3000)},
};

TEST_P(UnpositionedSourceTest, GivesTheBytesAndMessagesOfTheSameFile) {
  if (UnderEmulator()) GTEST_SKIP() << "FIFOs and /dev/stdin are POSIX matters";
  Folder dir;
  const std::string& source = GetParam().source;
  dir.Write("file.opl", source);
  const RunResult fromFile = dir.Run({"/B128", "file.opl", "file.txt"});
  ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.errors;
  ASSERT_FALSE(dir.Read("file.txt").empty());

  // Standard input, a pipe, by a name without a '/', which would be a switch.
  const RunResult fromPipe = RunGleantxt({"/B128", "..\\..\\dev\\stdin", "pipe.txt"}, dir.path(), {source, 30});
  EXPECT_EQ(fromPipe.errors, fromFile.errors);
  EXPECT_EQ(fromPipe.exitStatus, 0);
  EXPECT_EQ(dir.Read("pipe.txt"), dir.Read("file.txt"));

  safety::MakeFifo(dir.path() / "src.ff");
  safety::FifoWriter writer(dir.path() / "src.ff", source);
  const RunResult fromFifo = RunGleantxt({"/B128", "src.ff", "fifo.txt"}, dir.path(), {"", 30});
  EXPECT_EQ(writer.Status(), 0);
  EXPECT_EQ(fromFifo.errors, fromFile.errors);
  EXPECT_EQ(fromFifo.exitStatus, 0);
  EXPECT_EQ(dir.Read("fifo.txt"), dir.Read("file.txt"));
}

INSTANTIATE_TEST_SUITE_P(Sources, UnpositionedSourceTest, testing::ValuesIn(kUnpositioned));

TEST(NothingLost, AFifoWithNoOneAtTheOtherEndNeverMakesTheRunWait) {
  if (UnderEmulator()) GTEST_SKIP() << "FIFOs are a POSIX matter";
  Folder dir;
  dir.Write("src.opl", kSource);
  safety::MakeFifo(dir.path() / "lonely");
  // Killed, and failed, after the timeout; it ends at once.
  const RunResult asSource = RunGleantxt({"lonely", "out.txt"}, dir.path(), {"", 20});
  EXPECT_EQ(asSource.errors, "");
  EXPECT_EQ(asSource.exitStatus, 0);
  EXPECT_EQ(dir.Read("out.txt"), "");
  const RunResult asDestination = RunGleantxt({"src.opl", "lonely"}, dir.path(), {"", 20});
  EXPECT_EQ(asDestination.errors, "Error 68 - Device unavailable - LONELY\r\n");
  EXPECT_EQ(asDestination.exitStatus, 68);
}

TEST(NothingLost, AFifoWithAReaderAsTheDestinationGetsTheLines) {
  if (UnderEmulator()) GTEST_SKIP() << "FIFOs are a POSIX matter";
  Folder dir;
  dir.Write("src.opl", kSource);
  safety::MakeFifo(dir.path() / "reader");
  int ready[2], got[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(got), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    // Reading before anyone writes, so that the program finds a reader
    // when it opens the FIFO; what arrives goes back through a pipe.
    alarm(30);
    const int fifo = open((dir.path() / "reader").c_str(), O_RDONLY | O_NONBLOCK);
    if (fifo < 0 || write(ready[1], "r", 1) != 1) _exit(1);
    for (bool seen = false;;) {
      pollfd wait{fifo, POLLIN, 0};
      if (poll(&wait, 1, 20000) <= 0) _exit(2);
      char chunk[4096];
      const ssize_t n = read(fifo, chunk, sizeof chunk);
      if (n > 0) {
        seen = true;
        if (write(got[1], chunk, static_cast<std::size_t>(n)) != n) _exit(3);
      } else if (n == 0 && seen) {
        _exit(0);
      } else if (n < 0 && errno != EAGAIN) {
        _exit(4);
      }
    }
  }
  close(ready[1]);
  close(got[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const RunResult result = RunGleantxt({"src.opl", "reader"}, dir.path(), {"", 20});
  std::string received;
  char chunk[4096];
  for (ssize_t n; (n = read(got[0], chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(reader, &status, 0);
  close(ready[0]);
  close(got[0]);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(received, kLines);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another process holds a lock on one of the files.
struct HeldLockCase {
  const char* what;
  const char* file;
  int mode;  // LOCK_SH or LOCK_EX
  std::string errors;
  int exitStatus;
};

void PrintTo(const HeldLockCase& c, std::ostream* out) { *out << c.what; }

class HeldLockTest : public testing::TestWithParam<HeldLockCase> {};

TEST_P(HeldLockTest, EndsWith70BeforeAnythingIsWritten) {
  const HeldLockCase& c = GetParam();
  Folder dir;
  dir.Write("src.opl", kSource);
  dir.Write("out.txt", "old text\r\n");
  const int holder = open((dir.path() / c.file).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  if (UnderEmulator()) {
    // Wine keeps a Windows lock as a POSIX record lock, which flock's lock
    // does not meet: the other program holds one of those instead.
    struct flock whole {};
    whole.l_type = c.mode == LOCK_EX ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0);
  } else {
    ASSERT_EQ(flock(holder, c.mode | LOCK_NB), 0);
  }
  const RunResult result = dir.Run({"src.opl", "out.txt"});
  close(holder);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(dir.Read("out.txt"), c.exitStatus == 0 ? kLines : "old text\r\n");
  EXPECT_EQ(dir.Read("src.opl"), kSource);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldLockTest,
    testing::Values(HeldLockCase{"a writer of the source", "src.opl", LOCK_EX,
                                 "Error 70 - File in use or write-protected - SRC.OPL\r\n", 70},
                    HeldLockCase{"another reader of the source", "src.opl", LOCK_SH, "", 0},
                    HeldLockCase{"a writer of the destination", "out.txt", LOCK_EX,
                                 "Error 70 - File in use or write-protected - OUT.TXT\r\n", 70},
                    HeldLockCase{"a reader of the destination", "out.txt", LOCK_SH,
                                 "Error 70 - File in use or write-protected - OUT.TXT\r\n", 70}));

// The forms that recognise programs lock a source only where another run
// can be writing it, in place: a file of several names. One of one name is
// replaced whole by any run, and is read past another's lock.
struct HeldSourceCase {
  const char* what;
  bool secondName;
  std::string errors;
  int exitStatus;
};

void PrintTo(const HeldSourceCase& c, std::ostream* out) { *out << c.what; }

class HeldTreeSourceTest : public testing::TestWithParam<HeldSourceCase> {};

TEST_P(HeldTreeSourceTest, MeetsAWritersLockOnlyOnAFileOfSeveralNames) {
  if (UnderEmulator()) GTEST_SKIP() << "a file's names and flock's locks are the host's own";
  const HeldSourceCase& c = GetParam();
  Folder dir;
  fs::create_directory(dir.path() / "psion");
  dir.Write("psion/Prog", programs::Program({"PROC main:", "ENDP"}));
  if (c.secondName) fs::create_hard_link(dir.path() / "psion/Prog", dir.path() / "Other");
  const int holder = open((dir.path() / "psion/Prog").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const RunResult result = dir.Run({"-t", "txt", "psion"});
  close(holder);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(dir.Has("txt/psion/Prog.txt"), c.exitStatus == 0);
  if (c.exitStatus == 0) {
    EXPECT_EQ(dir.Read("txt/psion/Prog.txt"), "PROC main:\nENDP\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldTreeSourceTest,
    testing::Values(HeldSourceCase{"a file of one name", false, "", 0},
                    HeldSourceCase{"a file of two names", true,
                                   "Error 70 - File in use or write-protected - psion/Prog\n"
                                   "No program found - psion\n",
                                   70}));

TEST(NothingLost, RunsWritingOneDestinationAtOnceNeverMixTheirTexts) {
  Folder dir;
  constexpr std::size_t kLineCount = 40000;
  dir.Write("src.opl", BigSource(kLineCount));
  dir.Write("old.opl", kSource);
  // Eight runs started together, half of them from another source.
  dir.Write("race.sh",
            "#!/bin/sh\n"
            "for i in 1 2 3 4 5 6 7 8; do\n"
            "  if [ $((i % 2)) -eq 0 ]; then source=src.opl; else source=old.opl; fi\n"
            "  (\"$@\" $source out.txt 2> err$i; echo $? > status$i) &\n"
            "done\n"
            "wait\n");
  fs::permissions(dir.path() / "race.sh", fs::perms::owner_all);
  RunResult result;
  {
    const CommandPrefix race((dir.path() / "race.sh").string());
    result = RunGleantxt({}, dir.path(), {"", 60});
  }
  ASSERT_EQ(result.exitStatus, 0);
  const std::string texts[] = {BigLines(kLineCount), kLines};
  const std::string out = dir.Read("out.txt");
  EXPECT_TRUE(out == texts[0] || out == texts[1]) << "the destination holds " << out.size() << " bytes";
  int converted = 0;
  for (int i = 1; i <= 8; ++i) {
    const std::string status = dir.Read("status" + std::to_string(i));
    const std::string errors = dir.Read("err" + std::to_string(i));
    if (status == "0\n") {
      ++converted;
      EXPECT_EQ(errors, "") << i;
    } else {
      EXPECT_EQ(status, "70\n") << i;
      // A run held off by another's destination, or a reader of old.opl
      // or src.opl never meets a lock: only the destination is written.
      EXPECT_EQ(errors, "Error 70 - File in use or write-protected - OUT.TXT\r\n") << i;
    }
  }
  EXPECT_GE(converted, 1);
}

TEST(NothingLost, AProgramThatEndsEarlyKeepsItsLinesAndIsTold) {
  Folder dir;
  dir.Write("cut.opl", EditorFile("PROC main:\x06" "  PRINT 1\x06" "EN", 120));
  const RunResult result = dir.Run({"cut.opl", "out.txt"});
  EXPECT_EQ(result.errors, "Source ends before its stated length - CUT.OPL\r\n");
  EXPECT_EQ(result.exitStatus, 81);
  EXPECT_EQ(dir.Read("out.txt"), "PROC main:\r\n  PRINT 1\r\n");
}

}  // namespace
}  // namespace gleantxt::e2e
