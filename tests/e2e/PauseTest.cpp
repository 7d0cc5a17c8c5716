// The pause after a last-resort report, on a real pseudo-terminal. The
// program under test is the real one with a disk that is always full: its
// run ends with the table message for a paragraph too long for the buffer,
// and then the destination's final write-out fails in the end step.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kPromptText = "Hit any key to return to system";
// What the run writes before any pause; only the address is free.
const std::string kReportPattern =
    "Paragraph longer than buffer - Try a larger /B buffer size \\(max = 32767\\)\r\n"
    "\r\nDisk full in line No line number in module GLEANTXT at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

std::string Source() {
  return std::string(1, '\0') + std::string(37, 'H') + "Z" + "AB\x06" + std::string(1500, 'L') +
         "\x06" "CD\x06\x01" + std::string(4000, '\0');
}

// The terminal a user would have, minus output processing, so that the bytes
// read back are the bytes written.
termios UserTerminal() {
  int master = -1, slave = -1;
  termios mode{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &mode);
    close(master);
    close(slave);
  }
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag |= ICANON | ECHO | ISIG;
  return mode;
}

bool SameTerminal(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct Redirect {
  bool input = false;   // standard input from /dev/null
  bool errors = false;  // standard error to the file OUT.LOG
  bool output = false;  // standard output to the file STDOUT.LOG
  bool ignoreInterrupt = false;  // started with SIGINT ignored, as by nohup or a batch
};

class PtyRun {
 public:
  PtyRun(const TempDir& dir, Redirect redirect) {
    termios mode = UserTerminal();
    dir.Write("SRC.OPL", Source());
    const std::string program = GLEANTXT_FAULTY_BINARY;
    const std::string directory = dir.path().string();
    const std::string log = (dir / "OUT.LOG").string();
    const std::string standardOutput = (dir / "STDOUT.LOG").string();
    child_ = forkpty(&master_, nullptr, &mode, nullptr);
    if (child_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      if (redirect.ignoreInterrupt) signal(SIGINT, SIG_IGN);
      if (redirect.input) dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      if (redirect.errors) dup2(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
      if (redirect.output) dup2(open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
      execl(program.c_str(), program.c_str(), "src.opl", "dst.txt", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child_ > 0) tcgetattr(master_, &before_);
  }

  ~PtyRun() {
    if (child_ > 0 && !status_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return child_ > 0; }
  const termios& before() const { return before_; }
  const std::string& output() const { return output_; }

  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads what the program shows until the text appears or the time is up.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  // Reads until the terminal side is closed.
  void ReadToEnd() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ReadSome(deadline)) {
    }
  }

  // True once the program has switched the terminal to single keys: it is
  // then about to wait for one.
  bool AwaitKeyMode() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (termios now{}; Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
      if (tcgetattr(master_, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
    }
    return false;
  }

  bool Running() {
    if (status_) return false;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) status_ = status;
    return !status_;
  }

  // The wait status, once the program has ended (within ten seconds).
  std::optional<int> Wait() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return status_;
  }

  termios Now() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }

 private:
  bool ReadSome(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO: every handle of the terminal is closed
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t child_ = -1;
  int master_ = -1;
  termios before_{};
  std::string output_;
  std::optional<int> status_;
};

// Keys typed ahead are echoed by the terminal as they arrive; these letters
// appear nowhere in the program's text, so the echo can be taken out again.
const std::string kTypedAhead = "QJW";
std::string WithoutTypedAhead(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char byte) { return kTypedAhead.find(byte) != std::string::npos; }),
             text.end());
  return text;
}

TEST(TerminalPauseTest, WaitsForOneUnechoedKeyAfterThrowingTypedKeysAway) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX fact, and the full-disk build a Linux program";
  TempDir dir;
  // Standard output plays no part: the report and the pause are on standard
  // error.
  PtyRun run(dir, {.output = true});
  ASSERT_TRUE(run.started());
  run.Type(kTypedAhead);
  ASSERT_TRUE(run.ReadUntil(kPromptText)) << run.output();
  ASSERT_TRUE(run.AwaitKeyMode());
  // The keys typed before the prompt did not answer it: the program waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(run.Running());
  // The terminal echoes the typed-ahead keys when its line discipline gets to
  // them, which under load can be after the prompt; only they may follow it.
  const std::string shown = WithoutTypedAhead(run.output());
  EXPECT_EQ(shown.substr(shown.find(kPromptText)), kPromptText) << run.output();

  run.Type("x");
  run.ReadToEnd();
  const std::optional<int> status = run.Wait();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  // The first failure, the paragraph too long, is the exit status.
  EXPECT_EQ(WEXITSTATUS(*status), 79);
  EXPECT_EQ(dir.Read("STDOUT.LOG"), "");
  // The key is not echoed: only the line end follows the prompt.
  EXPECT_TRUE(std::regex_match(WithoutTypedAhead(run.output()), std::regex(kReportPattern + "\r\n" + kPromptText + "\r\n")))
      << run.output();
  EXPECT_TRUE(SameTerminal(run.Now(), run.before()));
  EXPECT_EQ(dir.Read("dst.txt"), "");
}

TEST(TerminalPauseTest, BreakDuringThePausePutsTheTerminalBack) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX fact, and the full-disk build a Linux program";
  TempDir dir;
  PtyRun run(dir, {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil(kPromptText)) << run.output();
  ASSERT_TRUE(run.AwaitKeyMode());
  EXPECT_FALSE(SameTerminal(run.Now(), run.before()));

  run.Type(std::string(1, static_cast<char>(run.before().c_cc[VINTR])));
  run.ReadToEnd();
  const std::optional<int> status = run.Wait();
  ASSERT_TRUE(status.has_value());
  // The break ends the run by its default action, with the terminal as the
  // user had it.
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_TRUE(SameTerminal(run.Now(), run.before()));
}

TEST(TerminalPauseTest, IgnoredBreakStaysIgnoredDuringThePause) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX fact, and the full-disk build a Linux program";
  TempDir dir;
  PtyRun run(dir, {.ignoreInterrupt = true});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil(kPromptText)) << run.output();
  ASSERT_TRUE(run.AwaitKeyMode());
  run.Type(std::string(1, static_cast<char>(run.before().c_cc[VINTR])));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(run.Running());

  run.Type("x");
  run.ReadToEnd();
  const std::optional<int> status = run.Wait();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 79);
  EXPECT_TRUE(SameTerminal(run.Now(), run.before()));
}

void PrintTo(const Redirect& r, std::ostream* out) {
  *out << (r.input ? "input redirected" : "input terminal") << ", " << (r.errors ? "error redirected" : "error terminal");
}

class RedirectedPauseTest : public testing::TestWithParam<Redirect> {};

TEST_P(RedirectedPauseTest, NoPauseWhenInputOrErrorIsRedirected) {
  if (UnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is a POSIX fact, and the full-disk build a Linux program";
  TempDir dir;
  PtyRun run(dir, GetParam());
  ASSERT_TRUE(run.started());
  // No key is ever typed: the run must end by itself.
  const std::optional<int> status = run.Wait();
  ASSERT_TRUE(status.has_value()) << "waited for a key: " << run.output();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 79);
  run.ReadToEnd();
  const std::string shown = GetParam().errors ? dir.Read("OUT.LOG") : run.output();
  EXPECT_TRUE(std::regex_match(shown, std::regex(kReportPattern))) << shown;
  EXPECT_TRUE(SameTerminal(run.Now(), run.before()));
}

INSTANTIATE_TEST_SUITE_P(Handles, RedirectedPauseTest,
                         testing::Values(Redirect{true, false}, Redirect{false, true}, Redirect{true, true}));

}  // namespace
}  // namespace gleantxt::e2e
