#pragma once
// Runs the real gleantxt binary for end-to-end tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace gleantxt::e2e {

struct RunResult {
  std::string output;  // every byte the program wrote to standard output
  std::string errors;  // standard error, which the program never uses
  int exitStatus = -1; // -1 when it did not exit normally
};

struct RunOptions {
  std::string input;           // fed to standard input
  int timeoutSeconds = 10;     // a run that takes longer is killed and fails (4 times as long under qemu)
};

// The program's path: GLEANTXT_BINARY from the environment, else the build's.
std::string ProgramPath();

// Whether the program runs under GLEANTXT_EMULATOR (wine, for the Windows
// build): what only a POSIX host has (setpriv, /dev/full, tmpfs, terminals,
// symbolic links, '/' paths from the root) is not there.
bool UnderEmulator();

// The command that runs the program with these arguments: the emulator's
// words, if any, then the program.
std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments);

// In a forked child: changes to the directory and executes the command;
// exit status 126 or 127 when either fails.
[[noreturn]] void ExecIn(const std::filesystem::path& directory, std::vector<std::string> command);

// Runs the program with these arguments in the directory; standard input and
// output are pipes, never a terminal.
RunResult RunGleantxt(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
              const RunOptions& options = {});

// The same for any command, such as a shell running the program.
RunResult RunCommand(const std::vector<std::string>& command, const std::filesystem::path& directory,
                     const RunOptions& options = {});

// Everything a program run on a pseudo-terminal shows, read from its master
// side until the program has ended (the side then reads as closed) or the
// time is up.
std::string ReadTerminal(int master, int timeoutSeconds = 10);

// For a run as another user: the program where that user can reach it.
// One in a folder that user cannot enter (a checkout in a 0700 folder, as
// mktemp -d makes one) is copied, while this lives, into a fresh folder
// that everyone can enter, and GLEANTXT_BINARY names the copy.
class ProgramForAnyone {
 public:
  ProgramForAnyone();
  ~ProgramForAnyone();
  ProgramForAnyone(const ProgramForAnyone&) = delete;
  ProgramForAnyone& operator=(const ProgramForAnyone&) = delete;

 private:
  std::optional<TempDir> copy_;
  std::string saved_;
  bool had_ = false;
};

// The directory of the project's sources (for samples/).
std::filesystem::path SourceDir();

}  // namespace gleantxt::e2e
