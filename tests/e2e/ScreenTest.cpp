// SCRN: on a real terminal: the lines go to the terminal itself, even with
// standard output redirected, and each 0x0D line end shows as a new line.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

using Clock = std::chrono::steady_clock;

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
  std::string shown;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The terminal side reads as closed (EIO) once the program has ended.
  for (char buffer[256]; Clock::now() < deadline;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  close(master);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(shown, "PROC main:\r\n  PRINT 1\r\n\r\nENDP\r\n");
  EXPECT_EQ(dir.Read("console.log"), "");
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace gleantxt::e2e
