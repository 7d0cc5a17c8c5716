#include <gtest/gtest.h>

#include <string>

#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

const std::string kHelp =
    "Converts native Psion OPL32 source code to plain text, v1.0\r\n"
    "\r\n"
    "GLEANTXT [/H | /? | /Bn] source destination\r\n"
    "\r\n"
    "  /H, /?       Display this help screen.\r\n"
    "  /Bn          Sets the buffer size to n bytes (max=32767, default=1024).\r\n"
    "  source       Specifies the file to be converted.\r\n"
    "  destination  Specifies the directory and/or filename for the new file.\r\n"
    "\r\n";

class HelpScreenTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HelpScreenTest, WritesTheNineLinesAndExitsZero) {
  if (UnderEmulator() && QuotedOnWindows(GetParam())) GTEST_SKIP() << "Windows hands the quotes over too";
  TempDir dir;
  const RunResult result = RunGleantxt(GetParam(), dir.path());
  EXPECT_EQ(result.output, kHelp);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, HelpScreenTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"/?"},
                                           std::vector<std::string>{"/h"}, std::vector<std::string>{"/HELP"},
                                           std::vector<std::string>{"/B100", "/?"},
                                           std::vector<std::string>{" ", "\t"}));

}  // namespace
}  // namespace gleantxt::e2e
