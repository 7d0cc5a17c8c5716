// Ctrl-C on Windows, as Wine delivers it: Wine turns a SIGINT of its
// process into the console's Ctrl-C event. The run ends with the status a
// break gives on Windows, a failure, and leaves no hidden file: every
// destination is its old text or its whole new one.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

// STATUS_CONTROL_C_EXIT, as much of it as a POSIX exit status holds.
constexpr int kBreakStatus = 0xC000013A & 0xFF;
const std::string kOld = "the old text\r\n";

std::string BigProgram(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("\tPRINT \"" + std::to_string(i) + std::string(48, 'a') + "\"");
  return programs::Program(lines);
}

// The run, and a Ctrl-C after the delay; the status, or -1 when the run
// ended some other way.
int Interrupted(const fs::path& directory, const std::vector<std::string>& arguments, std::chrono::milliseconds delay) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) ExecIn(directory, ProgramCommand(arguments));
  std::this_thread::sleep_for(delay);
  kill(child, SIGINT);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsHidden(const fs::path& path) { return path.filename().string().find(".gleantxt-") != std::string::npos; }

TEST(WindowsBreak, EndsEveryFormWithAFailureAndNoHiddenFile) {
  if (!UnderEmulator()) GTEST_SKIP() << "a break of the Windows program, under Wine";
  TempDir dir;
  const std::string program = BigProgram(2000);
  for (int i = 0; i < 800; ++i) Put(dir.path(), "psion/P" + std::to_string(i), program);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunGleantxt({"-j", "1", "-t", "clean", "psion"}, dir.path(), {"", 120}).exitStatus, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  int met = 0;
  for (int point = 1; point <= 2; ++point) {
    SCOPED_TRACE(point);
    fs::remove_all(dir / "out");
    const int status = Interrupted(dir.path(), {"-j", "1", "-t", "out", "psion"}, whole * point / 3);
    // Done before the break came: every text written.
    if (status == 0 && Tree(dir / "out").size() == 800) continue;
    ++met;
    EXPECT_EQ(status, kBreakStatus);
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
      EXPECT_FALSE(IsHidden(entry.path())) << entry.path();
    }
    for (const auto& [name, bytes] : Tree(dir / "out")) EXPECT_EQ(bytes, Slurp(dir / "clean" / name)) << name;
  }
  if (met == 0) GTEST_SKIP() << "Wine delivered no break before the runs ended";

  // The DOS form, onto an old destination, which stays as it was.
  Put(dir.path(), "big.opl", BigProgram(400000));
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(RunGleantxt({"big.opl", "clean.txt"}, dir.path(), {"", 120}).exitStatus, 0);
  const auto one = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  Put(dir.path(), "out.txt", kOld);
  const int status = Interrupted(dir.path(), {"big.opl", "out.txt"}, one / 2);
  if (status != 0 || Slurp(dir / "out.txt") != Slurp(dir / "clean.txt")) {
    EXPECT_EQ(status, kBreakStatus);
    EXPECT_EQ(Slurp(dir / "out.txt"), kOld);
    for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_FALSE(IsHidden(entry.path())) << entry.path();
  }
}

}  // namespace
}  // namespace gleantxt::e2e
