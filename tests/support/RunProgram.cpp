/*
 * Runs a command in a forked child and gathers what it writes and how it ends. RunGleantxt builds
 * the command from the environment and hands it to RunCommand, which forks, lets ExecIn replace
 * the child, and drains both output pipes under one deadline. The environment is read afresh for
 * each command, so ProgramForAnyone can redirect later runs just by changing GLEANTXT_BINARY while
 * it lives. ReadTerminal stands apart: it reads a pseudo-terminal the caller has opened.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace gleantxt::e2e {

std::string ProgramPath() {
  // A variable set to nothing counts as unset here.
  if (const char* binary = std::getenv("GLEANTXT_BINARY"); binary && *binary) return binary;
  return GLEANTXT_DEFAULT_BINARY;
}

namespace {

// Whether every user can enter each folder on the way to the file and run it.
bool AnyoneReaches(const std::filesystem::path& file) {
  std::error_code error;
  // Links are resolved first, so the folders checked are the real ones on the way to the file. A
  // missing file counts as out of reach.
  const std::filesystem::path whole = std::filesystem::canonical(file, error);
  if (error) return false;
  const auto others = [](const std::filesystem::path& path, std::filesystem::perms wanted) {
    std::error_code failed;
    const std::filesystem::perms perms = std::filesystem::status(path, failed).permissions();
    return !failed && (perms & wanted) == wanted;
  };
  using std::filesystem::perms;
  if (!others(whole, perms::others_read | perms::others_exec)) return false;
  // For /home/u/b/prog this checks /home/u/b, /home/u and /home; the root itself is not checked.
  for (std::filesystem::path folder = whole.parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
    if (!others(folder, perms::others_exec)) return false;
  }
  return true;
}

}  // namespace

ProgramForAnyone::ProgramForAnyone() {
  const std::string program = ProgramPath();
  // With copy_ left empty the environment is untouched, and the destructor has nothing to undo.
  if (AnyoneReaches(program)) return;
  namespace fs = std::filesystem;
  copy_.emplace();
  const fs::perms everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  // mkdtemp makes the folder for its owner alone, so it has to be opened to others before the copy
  // is of use.
  fs::permissions(copy_->path(), everyone);
  const fs::path copied = *copy_ / fs::path(program).filename().string();
  fs::copy_file(program, copied);
  fs::permissions(copied, everyone);
  const char* old = std::getenv("GLEANTXT_BINARY");
  // Keeps a variable that was unset apart from one set to nothing, so that each is restored as it
  // was.
  had_ = old != nullptr;
  if (had_) saved_ = old;
  setenv("GLEANTXT_BINARY", copied.c_str(), 1);
}

ProgramForAnyone::~ProgramForAnyone() {
  // This body runs before copy_ is destroyed, so the environment stops naming the copy before its
  // folder is removed.
  if (!copy_) return;
  if (had_) {
    setenv("GLEANTXT_BINARY", saved_.c_str(), 1);
  } else {
    unsetenv("GLEANTXT_BINARY");
  }
}

bool UnderEmulator() {
  const char* emulator = std::getenv("GLEANTXT_EMULATOR");
  return emulator != nullptr && *emulator != '\0';
}

std::filesystem::path SourceDir() { return GLEANTXT_SOURCE_DIR; }

std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  if (const char* emulator = std::getenv("GLEANTXT_EMULATOR"); emulator && *emulator) {
    // Words part at white space only, and quotes have no meaning: "wine a b" gives three words.
    std::istringstream words(emulator);
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.push_back(ProgramPath());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

void ExecIn(const std::filesystem::path& directory, std::vector<std::string> command) {
  // _exit leaves without the exit handlers and buffered output that the child inherited from the
  // test process.
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  // The pointers lead into command, which must stay unchanged until execvp.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

RunResult RunGleantxt(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
              const RunOptions& options) {
  RunResult result = RunCommand(ProgramCommand(arguments), directory, options);
  // Now and then Wine itself fails to start a program under load: it ends
  // at once with status 1 and prints nothing, before the program has run.
  // The program never ends so (1 is none of its codes, and every failure of
  // its own is reported), so such a run is the emulator's and is run again.
  for (int again = 0; again < 2 && UnderEmulator() && result.exitStatus == 1 && result.output.empty() &&
                      result.errors.empty();
       ++again) {
    std::fprintf(stderr, "the emulator did not start the program; running it again\n");
    result = RunCommand(ProgramCommand(arguments), directory, options);
  }
  // After three such runs the last result is returned as it is.
  return result;
}

RunResult RunCommand(const std::vector<std::string>& command, const std::filesystem::path& directory,
                     const RunOptions& options) {

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must not keep in[1], or its own standard input would never end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    ExecIn(directory, command);
  }
  // While the parent held a write end of out or err, reading that pipe would never reach its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a program that has already ended then gives an error instead of killing the test
  // process. The setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);
  if (!options.input.empty()) {
    if (write(in[1], options.input.data(), options.input.size()) < 0) {
      // The program may not read its input; that is its business.
    }
  }
  close(in[1]);

  RunResult result;
  // A program that an emulator on this host runs (GLEANTXT_EMULATED: qemu)
  // runs a few times slower; its limit grows with it.
  const int scale = std::getenv("GLEANTXT_EMULATED") != nullptr ? 4 : 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds * scale);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // The time left is worked out anew each round, so output that keeps trickling in does not
    // extend the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      killed = true;
      break;
    }
    // A timeout or an interrupted wait goes back to the deadline check, which decides whether to
    // stop.
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, since a closed pipe may report only a hang-up. poll skips
      // entries whose descriptor is negative.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.output : result.errors).append(chunk, static_cast<std::size_t>(got));
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A killed run gives -1, as does one ended by a signal, but the output read so far is kept.
  result.exitStatus = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ReadTerminal(int master, int timeoutSeconds) {
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (char buffer[256]; std::chrono::steady_clock::now() < deadline;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    // Once the program's side is closed, Linux reports an error here rather than an end of file;
    // both end the reading.
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  return shown;
}

}  // namespace gleantxt::e2e
