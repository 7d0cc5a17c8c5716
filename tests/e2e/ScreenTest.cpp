// SCRN: on a real terminal: the lines go to the terminal itself, even with
// standard output redirected, and each 0x0D line end shows as a new line.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

// 38 bytes that are never converted, the paragraphs, the end mark, filler.
const std::string kSource = std::string(38, 'H') + "PROC main:\x06  PRINT 1\x06\x06" "ENDP\x06\x01" + std::string(2048, 'P');

TEST(ScreenEndToEnd, EachLineEndShowsAsANewLineOnTheTerminal) {
  if (UnderEmulator()) GTEST_SKIP() << "the terminal device is a POSIX matter";
  TempDir dir;
  dir.Write("src.opl", kSource);
  const std::string log = (dir / "console.log").string();
  // No output processing, so that the bytes read back are the bytes written.
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &raw, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int console = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0 || dup2(console, STDOUT_FILENO) < 0) _exit(126);
    ExecIn(dir.path(), ProgramCommand({"src.opl", "SCRN:"}));
  }
  const std::string shown = ReadTerminal(master);
  close(master);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(shown, "PROC main:\r\n  PRINT 1\r\n\r\nENDP\r\n");
  EXPECT_EQ(dir.Read("console.log"), "");
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace gleantxt::e2e
