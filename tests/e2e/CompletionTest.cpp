// The shell completions, loaded into real shells as a user's shell loads
// them: bash sources its script, zsh finds its function through compinit and
// completes a line typed on a pseudo-terminal.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <utility>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

const std::string kCompletion = std::string(GLEANTXT_SOURCE_DIR) + "/completion";
const std::string kHarness = std::string(GLEANTXT_SOURCE_DIR) + "/tests/completion";

bool HasShell(const std::string& shell) {
  return RunCommand({"sh", "-c", "command -v " + shell}, SourceDir()).exitStatus == 0;
}

// The candidates bash offers for the last word.
std::set<std::string> BashCandidates(const std::vector<std::string>& words, const TempDir& dir) {
  std::vector<std::string> command = {"bash", "--norc", "--noprofile", kHarness + "/bash-complete.sh",
                                      kCompletion + "/gleantxt.bash"};
  command.insert(command.end(), words.begin(), words.end());
  const RunResult result = RunCommand(command, dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  std::set<std::string> candidates;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) candidates.insert(line);
  }
  return candidates;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The candidates bash offers when the line is typed on a terminal and TAB
// pressed: bash splits the line into words as it does for a user (at the
// '=' of --name=value too), and a wrapper of the completion function writes
// down what it offered.
std::set<std::string> BashOnATerminal(const std::string& line, const TempDir& dir) {
  const std::string result = (dir.path() / ".offered").string();
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execlp("bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string setUp = "PS1=''; source '" + kCompletion + "/gleantxt.bash'; offered() { _gleantxt \"$@\"; " +
                            "printf '%s\\n' \"${COMPREPLY[@]}\" >'" + result + "'; }; " +
                            "complete -o filenames -o bashdefault -F offered gleantxt\n";
  const std::string typed = setUp + line + "\t";
  EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // The terminal's echo is read away meanwhile, so that bash never waits
  // to write it.
  std::set<std::string> candidates;
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  char drained[4096];
  bool offered = false;
  for (int i = 0; i < 100 && !offered; ++i) {
    while (read(master, drained, sizeof drained) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    offered = std::filesystem::exists(result) && !ReadFile(result).empty();
  }
  kill(child, SIGKILL);
  close(master);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(offered) << "bash offered nothing for: " << line;
  std::istringstream lines(ReadFile(result));
  for (std::string name; std::getline(lines, name);) {
    if (!name.empty()) candidates.insert(name);
  }
  return candidates;
}

// The line zsh leaves after a TAB at its end.
std::string ZshLine(const std::string& typed, const TempDir& dir) {
  const RunResult result =
      RunCommand({"zsh", "-f", kHarness + "/zsh-complete.zsh", kCompletion, typed}, dir.path(), {"", 20});
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  return result.output;
}

void MakeFiles(const TempDir& dir) {
  dir.Write("Music.opl", "");
  dir.Write("My Prog.opl", "");
  dir.Write("--weird.opl", "");
  dir.Write("sample.opl", "");
  std::filesystem::create_directory(dir / "sub");
}

struct CompletionCase {
  const char* name;
  std::vector<std::string> words;  // the command line, the word completed last
  std::set<std::string> bash;      // what bash offers
  std::string zsh;                 // the line zsh leaves
};

void PrintTo(const CompletionCase& c, std::ostream* out) { *out << c.name; }

class CompletionTest : public testing::TestWithParam<CompletionCase> {
 protected:
  void SetUp() override {
    if (UnderEmulator()) GTEST_SKIP() << "the completions are for the shells of POSIX hosts";
  }
};

TEST_P(CompletionTest, InBash) {
  if (!HasShell("bash")) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  MakeFiles(dir);
  EXPECT_EQ(BashCandidates(GetParam().words, dir), GetParam().bash);
}

TEST_P(CompletionTest, InZsh) {
  if (!HasShell("zsh")) GTEST_SKIP() << "zsh is not installed (.ci/run installs it)";
  TempDir dir;
  MakeFiles(dir);
  std::string typed;
  for (const std::string& word : GetParam().words) typed += (typed.empty() ? "" : " ") + word;
  EXPECT_EQ(ZshLine(typed, dir), GetParam().zsh);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CompletionTest,
    testing::Values(
        CompletionCase{"LongOption", {"gleantxt", "--ut"}, {"--utf8"}, "gleantxt --utf8 "},
        CompletionCase{"OptionAfterTheNames", {"gleantxt", "Music.opl", "x.txt", "--vers"}, {"--version"},
                       "gleantxt Music.opl x.txt --version "},
        CompletionCase{"NameWithABlank", {"gleantxt", "My"}, {"My Prog.opl"}, "gleantxt My\\ Prog.opl "},
        CompletionCase{"Destination", {"gleantxt", "--utf8", "Music.opl", "Mu"}, {"Music.opl"},
                       "gleantxt --utf8 Music.opl Music.opl "},
        // After "--" a word with a dash first is a name.
        CompletionCase{"NameAfterTheEndOfOptions", {"gleantxt", "--", "--we"}, {"--weird.opl"},
                       "gleantxt -- --weird.opl "},
        // -t takes a folder, never a file.
        CompletionCase{"FolderForTheTarget", {"gleantxt", "-t", "s"}, {"sub"}, "gleantxt -t sub/"},
        CompletionCase{"FilesBesideTheTarget", {"gleantxt", "-t", "sub", "s"}, {"sub", "sample.opl"},
                       "gleantxt -t sub s"}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

// --target-directory=DIR: bash hands the line over cut at the '=', zsh whole.
TEST_F(CompletionTest, AFolderAfterTheEquals) {
  TempDir dir;
  MakeFiles(dir);
  if (HasShell("bash")) {
    EXPECT_EQ(BashCandidates({"gleantxt", "--target-directory", "=", "s"}, dir), std::set<std::string>{"sub"});
  }
  if (HasShell("zsh")) {
    EXPECT_EQ(ZshLine("gleantxt --target-directory=s", dir), "gleantxt --target-directory=sub/");
    EXPECT_EQ(ZshLine("gleantxt --target-directory=", dir), "gleantxt --target-directory=sub/");
  }
}

// Lines as bash splits them for a user at a terminal: a lone '-' and an
// '=' with nothing after it are words of their own.
TEST_F(CompletionTest, InBashOnATerminal) {
  if (!HasShell("bash")) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  MakeFiles(dir);
  // Every option --help lists, short and long, and the word ending them.
  std::set<std::string> options;
  const RunResult help = RunGleantxt({"--help"}, SourceDir());
  const std::regex option(R"(^  (?:(-\w), |    )(--[a-z0-9-]*))");
  std::istringstream lines(help.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (!std::regex_search(line, found, option)) continue;
    if (found[1].matched) options.insert(found[1]);
    options.insert(found[2]);
  }
  ASSERT_TRUE(options.count("--") == 1 && options.count("-t") == 1) << help.output;
  struct Case {
    std::string line;
    std::set<std::string> offered;
  };
  const std::vector<Case> cases = {
      {"gleantxt -", options},
      {"gleantxt Music.opl -", options},
      {"gleantxt --target-directory=", {"sub"}},
      {"gleantxt --target-directory=s", {"sub"}},
      {"gleantxt -t ", {"sub"}},
      {"gleantxt --jobs=", {}},
      {"gleantxt --ut", {"--utf8"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BashOnATerminal(c.line, dir), c.offered) << c.line;
}

// Every long option that --help lists is completed from all but its last
// letter, so that an option added to the program and not to a completion
// shows here. zsh leaves an option that takes a value at its '='.
TEST(CompletionCoverageTest, EveryOptionOfTheHelpIsCompleted) {
  if (UnderEmulator()) GTEST_SKIP() << "the completions are for the shells of POSIX hosts";
  const RunResult help = RunGleantxt({"--help"}, SourceDir());
  ASSERT_EQ(help.exitStatus, 0);
  std::vector<std::pair<std::string, bool>> options;  // the name, whether it takes a value
  const std::regex option(R"(^  (?:-\w, |    )(--[a-z0-9-]+)(=?))");
  std::istringstream lines(help.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (std::regex_search(line, found, option) && found[1] != "--") options.emplace_back(found[1], found[2] == "=");
  }
  ASSERT_GE(options.size(), 3U) << help.output;
  TempDir dir;
  const bool zsh = HasShell("zsh");
  for (const auto& [name, takesValue] : options) {
    const std::string typed = name.substr(0, name.size() - 1);
    EXPECT_EQ(BashCandidates({"gleantxt", typed}, dir), std::set<std::string>{name});
    if (zsh) {
      EXPECT_EQ(ZshLine("gleantxt " + typed, dir), "gleantxt " + name + (takesValue ? "=" : " "));
    }
  }
}

}  // namespace
}  // namespace gleantxt::e2e
