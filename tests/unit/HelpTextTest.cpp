// The help texts: the options' rows give the help, each in one line that
// fits a terminal, and the version names the licence.

#include "driver/HelpScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ConsoleTexts.h"

namespace gleantxt {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The program's own table gives exactly the help written out for the tests.
TEST(HelpTextTest, TheProgramsOptionsGiveTheHelp) {
  EXPECT_EQ(Joined(HostsHelp(OptionTable())), cases::HostsHelp("\n"));
}

// A row that takes a value shows its name after '=', a row without a letter
// keeps the long names in one column, and the help column follows the
// longest form.
TEST(HelpTextTest, EveryRowIsOneLineInOneColumn) {
  constexpr std::array table = {
      OptionRow{"target-directory", 't', true, Option::kHelp, "DIR", "convert every SOURCE into DIR"},
      OptionRow{"verbose", 'v', false, Option::kVersion, {}, "name each file converted"},
      OptionRow{"dos", '\0', false, Option::kUtf8, {}, "write the DOS tool's bytes"},
  };
  const std::vector<std::string> lines = HostsHelp(table);
  const std::vector<std::string> expected = {
      "  -t, --target-directory=DIR  convert every SOURCE into DIR",
      "  -v, --verbose               name each file converted",
      "      --dos                   write the DOS tool's bytes",
      "      --                      end the options: every word after it is a name",
  };
  auto first = std::find(lines.begin(), lines.end(), expected[0]);
  ASSERT_NE(first, lines.end()) << Joined(lines);
  EXPECT_EQ(std::vector<std::string>(first, first + 4), expected);
}

// A terminal 80 columns wide shows every line whole.
TEST(HelpTextTest, NoLineIsWiderThanATerminal) {
  for (const std::string& line : HostsHelp(OptionTable())) EXPECT_LE(line.size(), 80U) << line;
  for (const std::string& line : VersionText(GLEANTXT_VERSION)) EXPECT_LE(line.size(), 80U) << line;
}

// The copyright and the licence named are those of LICENSE.
TEST(HelpTextTest, TheVersionNamesTheLicencesHolderAndName) {
  std::ifstream licence(std::string(GLEANTXT_SOURCE_DIR) + "/LICENSE");
  ASSERT_TRUE(licence);
  std::vector<std::string> lines;
  for (std::string line; std::getline(licence, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3U);
  const std::vector<std::string> version = VersionText("9.9.9");
  ASSERT_EQ(version.size(), 3U);
  EXPECT_EQ(version[0], "gleantxt 9.9.9");
  EXPECT_EQ(version[1], lines[2]);
  EXPECT_EQ(version[2].substr(0, lines[0].size() + 1), lines[0] + ":");
}

}  // namespace
}  // namespace gleantxt
