// The real program in a temporary folder: each command line's exact
// console bytes and exit status, the /B value that counts, long names, and
// standard streams that cannot take the text.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/RunProgram.h"
#include "support/ConsoleTexts.h"

namespace gleantxt::e2e {
namespace {

using cases::kHelp;
using cases::kOverflow;
using cases::kTooFew;
using cases::kTooMany;
using cases::kTooLongMessage;
using cases::LinesFor;
using cases::SourceWithParagraph;
const std::string& kTooLong = kTooLongMessage;

// --- Command lines and their exact console bytes ------------------------------

struct LineCase {
  std::vector<std::string> arguments;
  std::string text;  // on standard error, or for the help screen on standard output
  int status;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << '[' << argument << ']';
}

class CommandLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, WritesExactlyItsMessageAndExitsWithItsCode) {
  TempDir dir;
  const RunResult result = RunGleantxt(GetParam().arguments, dir.path());
  const bool help = GetParam().text == kHelp;
  EXPECT_EQ(result.output, help ? kHelp : "");
  EXPECT_EQ(result.errors, help ? "" : GetParam().text);
  EXPECT_EQ(result.exitStatus, GetParam().status);
  // A failure on the command line creates nothing.
  EXPECT_TRUE(dir.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        LineCase{{"/X"}, "Invalid switch - /X\r\n", 78},
        LineCase{{"/x", "/?"}, "Invalid switch - /X\r\n", 78},
        LineCase{{"/"}, "Invalid switch - /\r\n", 78},
        LineCase{{"/B10", "/q", "a", "b"}, "Invalid switch - /Q\r\n", 78},
        LineCase{{"/B-1"}, cases::Fallback(5), 5},
        LineCase{{"/B-5", "a", "b"}, cases::Fallback(5), 5},
        LineCase{{"/B&HFFFF", "a", "b"}, cases::Fallback(5), 5},
        LineCase{{"/B40000"}, kOverflow, 6},
        LineCase{{"/B32767.5", "a", "b"}, kOverflow, 6},
        LineCase{{"/B1E400"}, kOverflow, 6},
        LineCase{{"/B&H10000"}, kOverflow, 6},
        LineCase{{"/B40000", "/X"}, kOverflow, 6},
        LineCase{{"/B40000", "/?"}, kOverflow, 6},
        LineCase{{"/B1.5%", "a", "b"}, cases::Fallback(13), 13},
        LineCase{{"one"}, kTooFew, 77},
        LineCase{{"/B"}, kTooFew, 77},
        LineCase{{"/BUFFER"}, kTooFew, 77},
        LineCase{{"/B100", "/?", "a", "b"}, kHelp, 0},
        // The names are the words that are no switch, two and no more.
        LineCase{{"in.opl", "out.txt"}, "File not found - IN.OPL\r\n", 53},
        LineCase{{"/B100", "one"}, kTooFew, 77},
        LineCase{{"/B100", "/B200"}, kTooFew, 77},
        LineCase{{"a", "b", "c"}, kTooMany, 80},
        LineCase{{"/B", "2048", "a", "b"}, kTooMany, 80},
        LineCase{{"a", "b", "/B100"}, "File not found - A\r\n", 53},
        LineCase{{"-o", "music.txt", "music.opl"}, "Invalid switch - -o\r\n", 78},
        LineCase{{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11", "w12"}, kTooMany, 80},
        LineCase{{"/B1", "/B2", "/B3", "/B4", "/B5", "/B6", "/B7", "/B8", "/B9", "/B10", "/X"},
                 "Invalid switch - /X\r\n", 78},
        // One argument is one word; blanks and tabs at its ends go, and
        // one of blanks alone is an empty name.
        LineCase{{"a\tb"}, kTooFew, 77},
        LineCase{{"  ", "a", "b  "}, kTooMany, 80},
        LineCase{{"a", "  "}, "Bad file name - \r\n", 64}));

// --- Which /B value the conversion gets ---------------------------------------

struct BufferCase {
  std::vector<std::string> switches;
  std::string errors;
  std::string lines;
};

void PrintTo(const BufferCase& c, std::ostream* out) {
  for (const std::string& argument : c.switches) *out << '[' << argument << ']';
}

class BufferSwitchTest : public testing::TestWithParam<BufferCase> {};

TEST_P(BufferSwitchTest, TheLastSwitchSetsTheBuffer) {
  TempDir dir;
  dir.Write("SRC.OPL", SourceWithParagraph(1500));
  std::vector<std::string> arguments = GetParam().switches;
  arguments.insert(arguments.end(), {"src.opl", "dst.txt"});
  const RunResult result = RunGleantxt(arguments, dir.path());
  EXPECT_EQ(result.errors, GetParam().errors);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, GetParam().errors.empty() ? 0 : 79);
  EXPECT_EQ(dir.Read("dst.txt"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, BufferSwitchTest,
    testing::Values(BufferCase{{}, kTooLong, "AB\r\n"}, BufferCase{{"/B2048"}, "", LinesFor(1500)},
                    BufferCase{{"/b&H800"}, "", LinesFor(1500)}, BufferCase{{"/B1000", "/B2E3"}, "", LinesFor(1500)},
                    BufferCase{{"/B2048", "/B100"}, kTooLong, "AB\r\n"}));

// An argument is not cut at DOS's 127 bytes of command tail: a cut would
// shorten the name and write to the wrong file.
TEST(LongArgumentTest, ANameLongerThanADosCommandTailStaysWhole) {
  TempDir dir;
  dir.Write("IN.OPL", SourceWithParagraph(10));
  std::string longPath;
  for (int i = 0; i < 70; ++i) longPath += "./";
  const RunResult result = RunGleantxt({longPath + "in.opl", longPath + "outfile.txt"}, dir.path());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"IN.OPL", "outfile.txt"}));
  EXPECT_EQ(dir.Read("outfile.txt"), LinesFor(10));
}

// --- Standard output that cannot take the text --------------------------------

struct Spawned {
  int status = 0;
  bool exited = false;
};

// Starts the program with the given standard output and error (-1: closed,
// -2: as the test has them) and with standard input closed or from
// /dev/null, SIGPIPE at its default action.
pid_t Start(const std::vector<std::string>& arguments, const std::filesystem::path& directory, int output,
            bool closeInput, int errors = -2) {
  std::vector<std::string> command = ProgramCommand(arguments);
  const pid_t child = fork();
  if (child != 0) return child;
  signal(SIGPIPE, SIG_DFL);
  if (closeInput) {
    close(STDIN_FILENO);
  } else {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
  }
  const auto put = [](int descriptor, int standard) {
    if (descriptor == -1) {
      close(standard);
    } else if (descriptor >= 0) {
      dup2(descriptor, standard);
      close(descriptor);
    }
  };
  put(output, STDOUT_FILENO);
  put(errors, STDERR_FILENO);
  ExecIn(directory, std::move(command));
}

// Waits at most ten seconds; a run still going then is killed.
Spawned Wait(pid_t child) {
  Spawned result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(child, &result.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &result.status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exited = WIFEXITED(result.status);
  return result;
}

int ExitStatus(const Spawned& run) { return run.exited ? WEXITSTATUS(run.status) : -1; }

// A pipe whose reader has gone: every console write fails with EPIPE and
// raises SIGPIPE, and neither may end the run before its end step.
class ClosedPipeTest : public testing::Test {
 protected:
  int WriteEnd() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    close(ends[0]);
    return ends[1];
  }
};

TEST_F(ClosedPipeTest, HelpScreenStillExitsZero) {
  TempDir dir;
  const int output = WriteEnd();
  const pid_t child = Start({}, dir.path(), output, false);
  close(output);
  const Spawned run = Wait(child);
  EXPECT_TRUE(run.exited) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
  EXPECT_EQ(ExitStatus(run), 0);
}

TEST_F(ClosedPipeTest, UnwrittenMessageStillLeavesTheDestinationComplete) {
  TempDir dir;
  dir.Write("SRC.OPL", SourceWithParagraph(1500));
  // The same run with a reader: the message the closed pipe will lose.
  ASSERT_EQ(RunGleantxt({"src.opl", "dst.txt"}, dir.path()).errors, kTooLong);
  std::filesystem::remove(dir / "dst.txt");

  const int errors = WriteEnd();
  const pid_t child = Start({"src.opl", "dst.txt"}, dir.path(), -2, false, errors);
  close(errors);
  const Spawned run = Wait(child);
  EXPECT_TRUE(run.exited) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
  EXPECT_EQ(ExitStatus(run), 79);
  // The end step wrote out the line held in the buffer.
  EXPECT_EQ(dir.Read("dst.txt"), "AB\r\n");
}

// A help or version text that a full medium took none of is a failure, as
// it is to coreutils: told on standard error with the code of a full disk.
// The reader gone above is no failure of the text: it still exits 0.
class FullOutputTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FullOutputTest, TextThatCouldNotBeWrittenIsDiskFull) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this host";
  TempDir dir;
  TempDir logs;
  const int output = open("/dev/full", O_WRONLY);
  ASSERT_GE(output, 0);
  const int errors = open((logs / "ERR.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(errors, 0);
  const pid_t child = Start(GetParam(), dir.path(), output, false, errors);
  close(output);
  close(errors);
  const Spawned run = Wait(child);
  EXPECT_EQ(ExitStatus(run), 61);
  EXPECT_EQ(logs.Read("ERR.LOG"), "Disk full\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(OwnTexts, FullOutputTest,
                         testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
                                         std::vector<std::string>{"/H"}, std::vector<std::string>{"/?"},
                                         std::vector<std::string>{}));

TEST_F(ClosedPipeTest, HostHelpStillExitsZero) {
  TempDir dir;
  TempDir logs;
  const int output = WriteEnd();
  const int errors = open((logs / "ERR.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(errors, 0);
  const pid_t child = Start({"--help"}, dir.path(), output, false, errors);
  close(output);
  close(errors);
  const Spawned run = Wait(child);
  EXPECT_EQ(ExitStatus(run), 0);
  EXPECT_EQ(logs.Read("ERR.LOG"), "");
}

// gleantxt prog.opl CONS: | head: once the reader has gone, the run stops
// at once with 57 and says nothing, also on standard error.
TEST_F(ClosedPipeTest, ConsoleWhoseReaderHasGoneEndsQuietlyWith57) {
  TempDir dir;
  TempDir logs;
  dir.Write("SRC.OPL", SourceWithParagraph(10));
  const int output = WriteEnd();
  const int errors = open((logs / "ERR.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(errors, 0);
  const pid_t child = Start({"src.opl", "CONS:"}, dir.path(), output, false, errors);
  close(output);
  close(errors);
  const Spawned run = Wait(child);
  EXPECT_TRUE(run.exited) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
  EXPECT_EQ(ExitStatus(run), 57);
  EXPECT_EQ(logs.Read("ERR.LOG"), "");
  EXPECT_EQ(dir.Read("SRC.OPL"), SourceWithParagraph(10));
}

// With standard input and output closed, the files opened would take their
// numbers; the console text must still never go into the destination.
TEST(ClosedStandardHandlesTest, ConsoleTextNeverLandsInTheDestination) {
  if (UnderEmulator()) GTEST_SKIP() << "descriptor numbers are a POSIX fact; Wine puts files of its own on closed ones";
  TempDir dir;
  dir.Write("SRC.OPL", SourceWithParagraph(1500));
  const Spawned run = Wait(Start({"src.opl", "dst.txt"}, dir.path(), -1, true, -1));
  EXPECT_EQ(ExitStatus(run), 79);
  EXPECT_EQ(dir.Read("dst.txt"), "AB\r\n");
  EXPECT_EQ(dir.Read("SRC.OPL"), SourceWithParagraph(1500));
}

// A non-blocking pipe shared with others may be full for a moment; the
// message waits for room instead of being dropped.
TEST(FullPipeTest, MessageWaitsForRoomInANonBlockingPipe) {
  TempDir dir;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, 'p');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t put = write(ends[1], chunk.data(), chunk.size());
    if (put <= 0) break;
    filled += static_cast<std::size_t>(put);
  }
  ASSERT_EQ(errno, EAGAIN);
  const pid_t child = Start({"one"}, dir.path(), -2, false, ends[1]);
  close(ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::string received;
  char buffer[65536];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  EXPECT_EQ(ExitStatus(Wait(child)), 77);
  ASSERT_GE(received.size(), filled);
  EXPECT_EQ(received.substr(filled), kTooFew);
}

// Standard output and error files, as "gleantxt > out 2> log" makes them:
// the help screen in the one, a table message and the fallback, each with
// its line end, in the other.
TEST(RedirectedToAFileTest, WritesTheSameBytesIntoTheFiles) {
  struct Redirected {
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
    int status;
  };
  const std::vector<Redirected> cases = {{{}, kHelp, "", 0},
                                         {{"/h"}, kHelp, "", 0},
                                         {{"/B100", "/?"}, kHelp, "", 0},
                                         {{"one"}, "", kTooFew, 77},
                                         {{"/B-1"}, "", "Error 5 - Negative buffer size\r\n", 5}};
  for (const Redirected& c : cases) {
    TempDir dir;
    TempDir logs;
    const int output = open((logs / "OUT.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open((logs / "ERR.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(output, 0);
    ASSERT_GE(errors, 0);
    const pid_t child = Start(c.arguments, dir.path(), output, false, errors);
    close(output);
    close(errors);
    EXPECT_EQ(ExitStatus(Wait(child)), c.status) << c.arguments.size();
    EXPECT_EQ(logs.Read("OUT.LOG"), c.output) << c.arguments.size();
    EXPECT_EQ(logs.Read("ERR.LOG"), c.errors) << c.arguments.size();
  }
}

}  // namespace
}  // namespace gleantxt::e2e
