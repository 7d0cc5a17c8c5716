// The real program's help screen: its exact lines, and exit status 0.

#include <gtest/gtest.h>

#include <string>

#include "support/RunProgram.h"
#include "support/ConsoleTexts.h"

namespace gleantxt::e2e {
namespace {

using cases::kHelp;

// Runs the real program once per argument list in a temporary directory and expects the exact help
// text on standard output, nothing on the error stream and status 0.
class HelpScreenTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HelpScreenTest, WritesTheNineLinesAndExitsZero) {
  TempDir dir;
  const RunResult result = RunGleantxt(GetParam(), dir.path());
  EXPECT_EQ(result.output, kHelp);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// The empty list shows that no arguments also bring help. In the last case nothing creates
// prog.opl, so help must take precedence over converting it.
INSTANTIATE_TEST_SUITE_P(Switches, HelpScreenTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"/?"},
                                           std::vector<std::string>{"/h"}, std::vector<std::string>{"/HELP"},
                                           std::vector<std::string>{"/B100", "/?"},
                                           std::vector<std::string>{"prog.opl", "out.txt", "/h"}));

}  // namespace
}  // namespace gleantxt::e2e
