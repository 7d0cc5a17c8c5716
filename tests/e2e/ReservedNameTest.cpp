// Windows' own device names as file names: CON is the console the shell
// redirects, a port or a printer is never read as a source, NUL takes the
// text away. On POSIX they are names like any other.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ProgramFiles.h"
#include "support/SourceFiles.h"
#include "support/TreeFiles.h"

namespace gleantxt::e2e {
namespace {

const std::vector<std::string> kParagraphs = {"PROC main:", "ENDP"};

// What one run gives on each host.
struct Outcome {
  std::string output;
  std::string errors;
  int exitStatus;
  std::set<std::string> names;  // the folder's entries afterwards
};

struct ReservedCase {
  const char* name;
  std::vector<std::string> arguments;
  Outcome windows;
  Outcome posix;
};

void PrintTo(const ReservedCase& c, std::ostream* out) { *out << c.name; }

class ReservedNameTest : public testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedNameTest, GivesWhatTheHostMakesOfTheName) {
  const ReservedCase& c = GetParam();
  TempDir dir;
  dir.Write("src.opl", SourceOf(kParagraphs));
  const RunResult result = RunGleantxt(c.arguments, dir.path(), {"", 20});
  const Outcome& expected = UnderEmulator() ? c.windows : c.posix;
  EXPECT_EQ(result.output, expected.output);
  EXPECT_EQ(result.errors, expected.errors);
  EXPECT_EQ(result.exitStatus, expected.exitStatus);
  EXPECT_EQ(dir.Names(), expected.names);
}

const std::string kLines = LinesOf(kParagraphs);

INSTANTIATE_TEST_SUITE_P(
    Names, ReservedNameTest,
    testing::Values(
        ReservedCase{"ConsoleAsTheDestination", {"src.opl", "CON"}, {kLines, "", 0, {"src.opl"}},
                     {"", "", 0, {"src.opl", "CON"}}},
        ReservedCase{"ConsoleWithAnExtension", {"src.opl", "con.txt"}, {kLines, "", 0, {"src.opl"}},
                     {"", "", 0, {"src.opl", "con.txt"}}},
        ReservedCase{"NullAsTheDestination", {"src.opl", "NUL"}, {"", "", 0, {"src.opl"}},
                     {"", "", 0, {"src.opl", "NUL"}}},
        ReservedCase{"PortAsTheSource", {"AUX", "out.txt"},
                     {"", "Error 54 - Device cannot be used there - AUX\r\n", 54, {"src.opl"}},
                     {"", "File not found - AUX\r\n", 53, {"src.opl"}}},
        ReservedCase{"NumberedPortAsTheSource", {"com1.dat", "out.txt"},
                     {"", "Error 54 - Device cannot be used there - COM1.DAT\r\n", 54, {"src.opl"}},
                     {"", "File not found - COM1.DAT\r\n", 53, {"src.opl"}}},
        ReservedCase{"ConsoleAsTheSource", {"CON", "out.txt"},
                     {"", "Error 54 - Device cannot be used there - CON\r\n", 54, {"src.opl"}},
                     {"", "File not found - CON\r\n", 53, {"src.opl"}}},
        // The forms that recognise programs refuse them as the DOS form
        // does, before anything opens them, where they waited for ever.
        ReservedCase{"PortOnStandardOutput", {"--stdout", "AUX"},
                     {"", "Error 54 - Device cannot be used there - AUX\n", 54, {"src.opl"}},
                     {"", "File not found - AUX\n", 53, {"src.opl"}}},
        ReservedCase{"NumberedPortIntoATree", {"-t", "out", "com1.dat"},
                     {"", "Error 54 - Device cannot be used there - com1.dat\nNo program found\n", 54, {"src.opl"}},
                     {"", "File not found - com1.dat\nNo program found\n", 53, {"src.opl"}}}),
    [](const testing::TestParamInfo<ReservedCase>& info) { return std::string(info.param.name); });

// Met in a walk, a port's or the console's name is refused by name, and so
// is a text that would take one; on POSIX they are programs like any other.
TEST(ReservedNameWalk, IsRefusedWithoutOpeningIt) {
  TempDir dir;
  const std::string program = programs::Program(kParagraphs);
  for (const char* name : {"aux", "con.opl", "ok"}) Put(dir.path(), std::string("psion/") + name, program);
  const RunResult result = RunGleantxt({"-t", "out", "psion/."}, dir.path(), {"", 20});
  if (UnderEmulator()) {
    EXPECT_EQ(result.errors, "Error 54 - Device cannot be used there - psion/./aux\n"
                             "Error 54 - Device cannot be used there - psion/./con.opl\n");
    EXPECT_EQ(result.exitStatus, 54);
    EXPECT_EQ(Tree(dir / "out"), (std::map<std::string, std::string>{{"ok.txt", "PROC main:\nENDP\n"}}));
  } else {
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Tree(dir / "out").size(), 3u);
  }
}

}  // namespace
}  // namespace gleantxt::e2e
