// Sources that cannot be positioned are copied to a temporary file: an
// endless one stops where positions end, and a copy that cannot be made
// says where it was to be made and why.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/SourceFiles.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

// The program's words for a shell: "$@" in a script is the program itself.
std::vector<std::string> InShell(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command = {"/bin/sh", "-c", script, "sh"};
  for (const std::string& word : ProgramCommand(arguments)) command.push_back(word);
  return command;
}

struct EndlessCase {
  const char* name;
  std::string script;  // runs the program, its output to out.txt
  // What a file of those bytes gets: random bytes may end their text early
  // (0x01) or hold a paragraph longer than the buffer.
  std::set<int> exitStatuses;
  std::string errors;  // empty: not compared
};

void PrintTo(const EndlessCase& c, std::ostream* out) { *out << c.name; }

class EndlessSourceTest : public testing::TestWithParam<EndlessCase> {};

// The copy stops once it holds a byte more than a 32-bit position reaches:
// bounded in time and in disk, and the run fails as on a file that long.
TEST_P(EndlessSourceTest, StopsWherePositionsEnd) {
  if (UnderEmulator()) GTEST_SKIP() << "two gigabytes through the emulator's pipes take minutes";
  const EndlessCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir / "tmp");
  const RunResult result = RunCommand(InShell("TMPDIR=tmp " + c.script), dir.path(), {"", 90});
  EXPECT_EQ(c.exitStatuses.count(result.exitStatus), 1U) << result.exitStatus;
  if (!c.errors.empty()) {
    EXPECT_EQ(result.errors, c.errors);
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the copy outlived the run";
  EXPECT_LT(fs::file_size(dir / "out.txt"), 1U << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EndlessSourceTest,
    testing::Values(EndlessCase{"DevZero", "\"$@\" /dev/zero out.txt", {63},
                                "Error 63 - Cannot position the file - /DEV/ZERO\r\n"},
                    EndlessCase{"DevUrandom", "\"$@\" /dev/urandom out.txt", {0, 63, 79}, ""},
                    EndlessCase{"Yes", "yes 2>/dev/null | \"$@\" -- /dev/stdin out.txt", {63},
                                "Error 63 - Cannot position the file - /DEV/STDIN\r\n"}),
    [](const testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

// A copy that cannot be made: where, and why.
struct CopyFailureCase {
  const char* name;
  std::string script;
  bool asNobody;
  int exitStatus;
  std::string errors;
};

void PrintTo(const CopyFailureCase& c, std::ostream* out) { *out << c.name; }

class CopyFailureTest : public testing::TestWithParam<CopyFailureCase> {};

TEST_P(CopyFailureTest, NamesTheTemporaryFolderAndWritesNothing) {
  const CopyFailureCase& c = GetParam();
  if (UnderEmulator()) GTEST_SKIP() << "TMPDIR and ulimit are POSIX matters";
  if (c.asNobody && geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  TempDir dir;
  dir.Write("src.opl", BigSource(2000));
  fs::create_directory(dir / "ro");
  // Reachable by another user, but only the owner writes the folder.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                  fs::perms::others_write);
  fs::permissions(dir / "ro", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  std::string script = c.script;
  if (c.asNobody) script = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + script + "' sh \"$@\"";
  std::optional<ProgramForAnyone> reachable;
  if (c.asNobody) reachable.emplace();
  const RunResult result = RunCommand(InShell(script), dir.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CopyFailureTest,
    testing::Values(
        CopyFailureCase{"Missing", "cat src.opl 2>/dev/null | TMPDIR=gone \"$@\" - out.txt", false, 76,
                        "Error 76 - Path not found - TMPDIR=gone\r\n"},
        CopyFailureCase{"Unwritable", "cat src.opl 2>/dev/null | TMPDIR=ro \"$@\" - out.txt", true, 75,
                        "Error 75 - Access denied - TMPDIR=ro\r\n"},
        CopyFailureCase{"Full", "ulimit -f 64; cat src.opl 2>/dev/null | TMPDIR=ro \"$@\" - out.txt", false, 61,
                        "Disk full - TMPDIR=ro\r\n"}),
    [](const testing::TestParamInfo<CopyFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt::e2e
