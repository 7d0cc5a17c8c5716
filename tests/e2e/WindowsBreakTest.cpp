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
#include <functional>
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

bool IsHidden(const fs::path& path) { return path.filename().string().find(".gleantxt-") != std::string::npos; }

// The run, and a Ctrl-C once it is under way (begun says so, from what it
// has written); the status, or -1 when the run ended some other way.
int Interrupted(const fs::path& directory, const std::vector<std::string>& arguments,
                const std::function<bool()>& begun) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) ExecIn(directory, ProgramCommand(arguments));
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (begun() || std::chrono::steady_clock::now() > until) {
      kill(child, SIGINT);
      if (waitpid(child, &status, 0) != child) return -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a hidden file stands in the folder, or below it.
bool AnyHidden(const fs::path& folder) {
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    if (IsHidden(entry->path())) return true;
  }
  return false;
}

TEST(WindowsBreak, EndsEveryFormWithAFailureAndNoHiddenFile) {
  if (!UnderEmulator()) GTEST_SKIP() << "a break of the Windows program, under Wine";
  TempDir dir;
  const std::string program = BigProgram(2000);
  for (int i = 0; i < 800; ++i) Put(dir.path(), "psion/P" + std::to_string(i), program);
  ASSERT_EQ(RunGleantxt({"-j", "1", "-t", "clean", "psion/."}, dir.path(), {"", 120}).exitStatus, 0);

  int met = 0;
  for (std::size_t point = 1; point <= 2; ++point) {
    SCOPED_TRACE(point);
    fs::remove_all(dir / "out");
    // Once a first text, then a fifth of them, is written.
    const auto begun = [&] {
      std::error_code error;
      std::size_t written = 0;
      for (auto entry = fs::directory_iterator(dir / "out", error); !error && entry != fs::directory_iterator();
           entry.increment(error)) {
        ++written;
      }
      return written >= point * 160 - 159;
    };
    const int status = Interrupted(dir.path(), {"-j", "1", "-t", "out", "psion/."}, begun);
    // Done before the break came: every text written.
    if (status == 0 && Tree(dir / "out").size() == 800) continue;
    ++met;
    EXPECT_EQ(status, kBreakStatus);
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
      EXPECT_FALSE(IsHidden(entry.path())) << entry.path();
    }
    for (const auto& [name, bytes] : Tree(dir / "out")) EXPECT_TRUE(bytes == Slurp(dir / "clean" / name)) << name;
  }
  if (met == 0) GTEST_SKIP() << "Wine delivered no break before the runs ended";

  // The DOS form, onto an old destination, which stays as it was.
  Put(dir.path(), "big.opl", BigProgram(400000));
  ASSERT_EQ(RunGleantxt({"big.opl", "clean.txt"}, dir.path(), {"", 120}).exitStatus, 0);
  Put(dir.path(), "out.txt", kOld);
  // Once its hidden file is there.
  const int status = Interrupted(dir.path(), {"big.opl", "out.txt"}, [&] { return AnyHidden(dir.path()); });
  if (status != 0 || Slurp(dir / "out.txt") != Slurp(dir / "clean.txt")) {
    EXPECT_EQ(status, kBreakStatus);
    EXPECT_EQ(Slurp(dir / "out.txt"), kOld);
    for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_FALSE(IsHidden(entry.path())) << entry.path();
  }
}

}  // namespace
}  // namespace gleantxt::e2e
