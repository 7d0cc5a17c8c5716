// The target-folder form when things go wrong for real: a disk that fills
// up, and signals at random points of a run over a thousand files. Each
// destination is then its old text or its whole new one, and no
// replacement is left behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old text\n";

// count programs of about size bytes in ten folders of psion/, each with an
// old text already in out/psion/; gives the texts a whole run writes.
std::map<std::string, std::string> MakeRun(const fs::path& root, int count, std::size_t size) {
  std::map<std::string, std::string> texts;
  for (int i = 0; i < count; ++i) {
    // Built by append: g++ 12 misreads '"F" + std::string' as an
    // overlapping copy in an optimised build.
    std::string name(1, 'F');
    name.append(std::to_string(i % 10)).append("/P").append(std::to_string(i));
    std::vector<std::string> lines;
    std::string text;
    for (std::size_t bytes = 0; bytes < size; bytes += 60) {
      lines.push_back("\tPRINT \"" + std::to_string(i) + " " + std::string(48, 'a' + static_cast<char>(i % 26)) + "\"");
      text += lines.back() + "\n";
    }
    Put(root / "psion", name, programs::Program(lines));
    Put(root / "out/psion", name + ".txt", kOld);
    texts["psion/" + name + ".txt"] = text;
  }
  return texts;
}

// Every file below out/ is its old text or its whole new one, and nothing
// else is there: no replacement was left.
void ExpectOldOrWhole(const std::map<std::string, std::string>& found, const std::map<std::string, std::string>& texts,
                      int* replaced = nullptr) {
  EXPECT_EQ(found.size(), texts.size());
  for (const auto& [name, bytes] : found) {
    const auto text = texts.find(name);
    if (text == texts.end()) {
      ADD_FAILURE() << "left behind: " << name;
      continue;
    }
    EXPECT_TRUE(bytes == kOld || bytes == text->second) << name << " holds " << bytes.size() << " bytes";
    if (replaced != nullptr && bytes == text->second) ++*replaced;
  }
}

TEST(BackupFaultEndToEnd, AFullDiskKeepsEveryOldTextAndLeavesNoReplacement) {
  if (UnderEmulator()) GTEST_SKIP() << "the mount namespace is a Linux matter";
  TempDir dir;
  const std::map<std::string, std::string> texts = MakeRun(dir.path() / "prepared", 40, 20000);
  // Inside a mount namespace of its own, a disk of 256 KiB for out/, with
  // the old texts on it; what is there afterwards is copied out.
  Put(dir.path(), "inside.sh",
      "mount -t tmpfs -o size=256k tmpfs out || exit 99\n"
      "cp -r prepared/out/. out/ || exit 99\n"
      "touch mounted\n"
      "\"$@\" 2>errors.txt\n"
      "status=$?\n"
      "cp -r out/. copy/\n"
      "exit $status\n");
  fs::create_directories(dir.path() / "out");
  fs::create_directories(dir.path() / "copy");
  fs::rename(dir.path() / "prepared/psion", dir.path() / "psion");
  std::vector<std::string> command = {"unshare", "-m", "sh", "inside.sh"};
  for (const std::string& word : ProgramCommand({"-j", "4", "-t", "out", "psion"})) command.push_back(word);
  const RunResult result = RunCommand(command, dir.path(), {.input = "", .timeoutSeconds = 60});
  if (!fs::exists(dir.path() / "mounted")) GTEST_SKIP() << "no small disk could be mounted here: " << result.errors;
  EXPECT_EQ(result.exitStatus, 61);
  int replaced = 0;
  ExpectOldOrWhole(Tree(dir.path() / "copy"), texts, &replaced);
  EXPECT_GT(replaced, 0) << "the texts that fitted were written";
  EXPECT_LT(replaced, 40);
  const std::string errors = dir.Read("errors.txt");
  const std::string full = "Disk full - out/psion/F";
  EXPECT_EQ(errors.rfind(full, 0), 0u) << errors;
  for (std::size_t at = 0; at < errors.size(); at = errors.find('\n', at) + 1) {
    EXPECT_EQ(errors.compare(at, full.size(), full), 0) << errors.substr(at);
  }
}

TEST(BackupFaultEndToEnd, ASignalAtAnyPointLeavesOldOrWholeTextsAndNoReplacement) {
  if (UnderEmulator()) GTEST_SKIP() << "POSIX signals";
  TempDir dir;
  const std::map<std::string, std::string> texts = MakeRun(dir.path(), 1000, 20000);
  const std::vector<std::string> command = ProgramCommand({"-t", "out", "psion"});
  const auto start = [&] {
    const pid_t child = fork();
    if (child == 0) {
      if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
      ExecIn(dir.path(), command);
    }
    return child;
  };
  // How long a whole run takes here: the signals fall inside it.
  const auto began = std::chrono::steady_clock::now();
  int status = 0;
  // The first run is the measure, over texts that are all old, so it writes
  // them anew; the later ones run over the tree it left.
  waitpid(start(), &status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectOldOrWhole(Tree(dir.path() / "out"), texts);
  for (const auto& [name, text] : texts) Put(dir.path() / "out", name, kOld);

  std::mt19937 random(1000);
  std::uniform_int_distribution<long> when(0, whole.count());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  int ended = 0;
  for (int round = 0; round < 8; ++round) {
    const int signal = signals[round % 4];
    const pid_t child = start();
    std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
    kill(child, signal);
    waitpid(child, &status, 0);
    // Ended by the signal, or done before it came.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "round " << round << ": status " << status;
    if (WIFSIGNALED(status)) ++ended;
    ExpectOldOrWhole(Tree(dir.path() / "out"), texts);
  }
  EXPECT_GT(ended, 0) << "no signal came while the run was going on";
}

}  // namespace
}  // namespace gleantxt::e2e
