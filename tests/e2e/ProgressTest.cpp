// What the target-folder form shows on a terminal: a progress line drawn
// over itself, each message on a line of its own, a summary at the end; and
// on a pipe nothing but the messages.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {


void MakeTree(const TempDir& dir) {
  Put(dir.path(), "psion/Music", programs::Program({"PROC music:", "ENDP"}));
  Put(dir.path(), "psion/sub/dialog", programs::Program({"PROC dialog:", "ENDP"}));
  Put(dir.path(), "psion/text.opl", "PROC main:\nENDP\n");
}

// Standard error on a terminal, standard output elsewhere: what the
// terminal showed, and the exit status.
std::pair<std::string, int> OnATerminal(const TempDir& dir, const std::vector<std::string>& arguments) {
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &raw, nullptr);
  if (child == 0) {
    const int elsewhere = open("/dev/null", O_WRONLY);
    if (elsewhere < 0 || dup2(elsewhere, STDOUT_FILENO) < 0) _exit(126);
    ExecIn(dir.path(), ProgramCommand(arguments));
  }
  const std::string shown = ReadTerminal(master);
  close(master);
  int status = -1;
  waitpid(child, &status, 0);
  return {shown, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ProgressEndToEnd, ATerminalSeesTheProgressAndTheSummary) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX matter";
  TempDir dir;
  MakeTree(dir);
  // One at a time, so that the progress tells the files in their order.
  const auto [shown, status] = OnATerminal(dir, {"-j", "1", "-t", "out", "psion/text.opl", "psion"});
  EXPECT_EQ(status, 83);
  // The first file done is drawn at once, the last one always.
  EXPECT_EQ(shown.rfind("\r1 of 4 psion/Music", 0), 0u) << shown;
  EXPECT_NE(shown.find("\r4 of 4 psion/text.opl"), std::string::npos) << shown;
  // A message and the summary each begin where the progress line was, wiped
  // (the named text.opl comes after the walk's).
  // Built by append: g++ 12 misreads '"\r" + std::string' as an overlapping
  // copy in an optimised build.
  const auto wiped = [](std::size_t width) { return std::string(1, '\r').append(width, ' ').append(1, '\r'); };
  EXPECT_NE(shown.find(wiped(18) + "Not a Program editor file - psion/text.opl\n"), std::string::npos) << shown;
  const std::string summary = wiped(21) + "Converted 2 programs, skipped 1 other file, 1 failed\n";
  ASSERT_GE(shown.size(), summary.size());
  EXPECT_EQ(shown.substr(shown.size() - summary.size()), summary) << shown;
  EXPECT_EQ(dir.Read("out/psion/sub/dialog.txt"), "PROC dialog:\nENDP\n");
}

TEST(ProgressEndToEnd, APipeSeesOnlyTheMessagesUnlessVerbose) {
  TempDir dir;
  MakeTree(dir);
  const RunResult quiet = RunGleantxt({"-t", "out", "psion"}, dir.path());
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(quiet.exitStatus, 0);
  // Run again, the texts are there already as they would be written.
  const RunResult verbose = RunGleantxt({"-v", "-t", "out", "psion"}, dir.path());
  EXPECT_EQ(verbose.errors,
            "psion/Music -> out/psion/Music.txt, unchanged\n"
            "psion/sub/dialog -> out/psion/sub/dialog.txt, unchanged\n"
            "Skipped - psion/text.opl: not a Psion file\n"
            "Converted 0 programs, 2 unchanged, skipped 1 other file, 0 failed\n");
}

}  // namespace
}  // namespace gleantxt::e2e
