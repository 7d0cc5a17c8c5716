// "-" for the standard streams, through real pipes and redirections: the
// bytes a disk file would get, 0x1A and all, where CONS: leaves 0x1A out.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

// A source of the fixed layout whose second paragraph holds a 0x1A, which a
// DOS device never gets.
const std::string kSource =
    std::string(1, '\0') + std::string(37, 'H') + "Z" + "AB\x06" "C\x1A" "D\x06\x01" + std::string(1100, '\0');
const std::string kLines = "AB\r\nC\x1A" "D\r\n";
const std::string kUtf8Lines = "AB\nC\x1A" "D\n";

struct StreamCase {
  const char* name;
  std::vector<std::string> arguments;
  bool sourceOnInput;  // the source is fed through a pipe to standard input
  std::string output;  // standard output
  std::optional<std::pair<std::string, std::string>> file;  // a file written, and its bytes
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class StandardStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreamTest, GivesTheBytesOfADiskFile) {
  const StreamCase& c = GetParam();
  TempDir dir;
  dir.Write("prog.opl", kSource);
  RunOptions options;
  if (c.sourceOnInput) options.input = kSource;
  const RunResult result = RunGleantxt(c.arguments, dir.path(), options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, c.output);
  std::set<std::string> names{"prog.opl"};
  if (c.file) {
    names.insert(c.file->first);
    EXPECT_EQ(dir.Read(c.file->first), c.file->second);
  }
  EXPECT_EQ(dir.Names(), names);
  EXPECT_EQ(dir.Read("prog.opl"), kSource);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StandardStreamTest,
    testing::Values(
        StreamCase{"InputToAFile", {"-", "out.txt"}, true, "", {{"out.txt", kLines}}},
        StreamCase{"FileToOutput", {"prog.opl", "-"}, false, kLines, std::nullopt},
        StreamCase{"InputToOutput", {"-", "-"}, true, kLines, std::nullopt},
        StreamCase{"Utf8InputToOutput", {"--utf8", "-", "-"}, true, kUtf8Lines, std::nullopt},
        // An option stands anywhere before "--", in either case.
        StreamCase{"Utf8AfterTheNames", {"prog.opl", "-", "--UTF8"}, false, kUtf8Lines, std::nullopt},
        StreamCase{"Utf8BetweenTheNames", {"prog.opl", "--utf8", "out.txt"}, false, "", {{"out.txt", kUtf8Lines}}},
        // The DOS device beside it: never a 0x1A.
        StreamCase{"ConsoleLeavesOutTheByte", {"prog.opl", "CONS:"}, false, "AB\r\nCD\r\n", std::nullopt},
        // "-" is no option, so "--" leaves it what it is.
        StreamCase{"AfterTheEndOfOptions", {"--", "-", "out.txt"}, true, "", {{"out.txt", kLines}}},
        // A file of that name is reached by its path.
        StreamCase{"DotSlashIsAFile", {"prog.opl", "./-"}, false, "", {{"-", kLines}}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Standard input redirected from the file by the shell is read as the disk
// file it is.
TEST(StandardStreamTest, InputRedirectedFromAFile) {
  TempDir dir;
  dir.Write("prog.opl", kSource);
  std::vector<std::string> command = {"sh", "-c", "exec \"$@\" <prog.opl", "sh"};
  for (const std::string& word : ProgramCommand({"-", "-"})) command.push_back(word);
  const RunResult result = RunCommand(command, dir.path());
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, kLines);
}

// Standard output that is the source, through "-" as through CONS:, is
// refused before a byte is written.
TEST(StandardStreamTest, OutputOntoTheSourceIsRefused) {
  if (UnderEmulator()) GTEST_SKIP() << "Wine gives no identity for a standard handle that a POSIX shell opened";
  TempDir dir;
  dir.Write("prog.opl", kSource);
  std::vector<std::string> command = {"sh", "-c", "exec \"$@\" 1<>prog.opl", "sh"};
  for (const std::string& word : ProgramCommand({"prog.opl", "-"})) command.push_back(word);
  const RunResult result = RunCommand(command, dir.path());
  EXPECT_EQ(result.errors, "File already open - PROG.OPL\r\n");
  EXPECT_EQ(result.exitStatus, 55);
  EXPECT_EQ(dir.Read("prog.opl"), kSource);
}

}  // namespace
}  // namespace gleantxt::e2e
