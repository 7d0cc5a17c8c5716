// What someone at a terminal sees: the name alone shows the DOS screen and a
// word of --help, and the progress line of -t fits the terminal's width and
// draws its last state once.

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleTexts.h"
#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

struct Shown {
  std::string terminal;  // what standard error showed
  std::string output;    // standard output, sent to a file
  int status = -1;
};

// Standard error on a terminal of this width, standard output to a file.
Shown OnATerminal(const TempDir& dir, const std::vector<std::string>& arguments, unsigned short columns) {
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1;
  const std::string outputPath = (dir.path() / "stdout.bin").string();
  const pid_t child = forkpty(&master, nullptr, &raw, &size);
  if (child == 0) {
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(126);
    close(output);
    ExecIn(dir.path(), ProgramCommand(arguments));
  }
  Shown shown;
  shown.terminal = ReadTerminal(master);
  close(master);
  int status = -1;
  waitpid(child, &status, 0);
  shown.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  shown.output = Slurp(outputPath);
  return shown;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(TerminalMannersEndToEnd, TheNameAloneAddsAWordOfHelpOnATerminal) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX matter";
  TempDir dir;
  const Shown shown = OnATerminal(dir, {}, 80);
  EXPECT_EQ(shown.output, cases::kHelp);
  EXPECT_EQ(shown.terminal, "Options of today's hosts, -t DIR for a whole backup among them: gleantxt --help\n");
  EXPECT_EQ(shown.status, 0);
  // Elsewhere the screen alone, as the DOS tool showed it.
  const RunResult piped = RunGleantxt({}, dir.path());
  EXPECT_EQ(piped.output, cases::kHelp);
  EXPECT_EQ(piped.errors, "");
}

TEST(TerminalMannersEndToEnd, TheProgressLineFitsTheTerminalAndEndsOnce) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX matter";
  TempDir dir;
  const std::string name = "psion/Documents/Programs/A long program name, as a Series 5 allows";
  for (int i = 0; i < 11; ++i) {
    Put(dir.path(), name + " " + std::to_string(i), programs::Program({"PROC main:", "ENDP"}));
  }
  const Shown shown = OnATerminal(dir, {"-j", "4", "-t", "out", "psion"}, 40);
  EXPECT_EQ(shown.status, 0);
  // Every state of the line drawn over the last, each within 39 columns;
  // the summary after them is a line of its own.
  for (std::size_t from = shown.terminal.find('\r'); from != std::string::npos;) {
    const std::size_t to = shown.terminal.find_first_of("\r\n", from + 1);
    if (to == std::string::npos || shown.terminal[to] == '\n') break;
    EXPECT_LE(to - from - 1, 39u) << shown.terminal.substr(from, to - from);
    from = to;
  }
  EXPECT_EQ(Count(shown.terminal, "\r11 of 11 "), 1u) << shown.terminal;
  const std::string summary = "Converted 11 programs, skipped 0 other files, 0 failed\n";
  ASSERT_GE(shown.terminal.size(), summary.size());
  EXPECT_EQ(shown.terminal.substr(shown.terminal.size() - summary.size()), summary);
}

// A name of letters beyond ASCII is measured and cut by its characters: a
// terminal shows each as one column, and half of one as a broken glyph.
TEST(TerminalMannersEndToEnd, TheProgressLineCutsANameBetweenItsCharacters) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX matter";
  struct Case {
    std::string name;
    std::string drawn;  // the line's one state, 29 columns at most
  };
  const std::vector<Case> cases = {
      {"psion/\xC3\x9C" "bungen/Gr\xC3\xBC\xC3\x9F" "e f\xC3\xBCr J\xC3\xB6rg",
       "\r1 of 1 ...ngen/Gr\xC3\xBC\xC3\x9F" "e f\xC3\xBCr J\xC3\xB6rg\r"},
      // 20 characters in 24 bytes: room for it whole.
      {"psion/Gr\xC3\xBC\xC3\x9F" "e f\xC3\xBCr J\xC3\xB6rg", "\r1 of 1 psion/Gr\xC3\xBC\xC3\x9F" "e f\xC3\xBCr J\xC3\xB6rg\r"},
      // Bytes that are no UTF-8 are a column each, as a Latin-1 terminal shows them.
      {"psion/Caf\xE9 et cr\xE8me br\xFBl\xE9" "e du soir", "\r1 of 1 ...r\xE8me br\xFBl\xE9" "e du soir\r"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Put(dir.path(), c.name, programs::Program({"PROC main:", "ENDP"}));
    const Shown shown = OnATerminal(dir, {"-t", "out", "psion"}, 30);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.terminal.substr(0, c.drawn.size()), c.drawn) << c.name;
  }
}

}  // namespace
}  // namespace gleantxt::e2e
