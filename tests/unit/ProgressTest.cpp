// The progress line on a terminal of any width: never wider than the
// terminal less a column, the end of a long name kept, the last state drawn
// once.

#include "driver/Progress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/FakePlatform.h"

namespace gleantxt {
namespace {

struct ProgressCase {
  const char* name;
  std::size_t columns;  // 0: the terminal does not say
  std::size_t total;
  std::vector<std::pair<std::size_t, std::string>> shown;  // done, name
  std::string drawn;
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

class ProgressLineTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLineTest, FitsTheTerminal) {
  const ProgressCase& c = GetParam();
  FakePlatform fake;
  fake.errorIsConsole = true;
  fake.terminalColumns = c.columns;
  Progress progress(fake, c.total, false);
  for (const auto& [done, name] : c.shown) progress.Show(done, name);
  EXPECT_EQ(fake.errors, c.drawn);
  std::size_t widest = 0;
  for (std::size_t from = 0; from < fake.errors.size();) {
    const std::size_t to = fake.errors.find('\r', from + 1);
    widest = std::max(widest, (to == std::string::npos ? fake.errors.size() : to) - from - 1);
    from = to == std::string::npos ? fake.errors.size() : to;
  }
  EXPECT_LT(widest, c.columns == 0 ? 80 : c.columns);
}

const std::string kLong = "psion/System/Apps/Calculator/Calculator-v2.opl";

INSTANTIATE_TEST_SUITE_P(
    Widths, ProgressLineTest,
    testing::Values(
        ProgressCase{"NameThatFits", 80, 2, {{1, "psion/Music"}}, "\r1 of 2 psion/Music"},
        ProgressCase{"NarrowTerminalKeepsTheNamesEnd", 30, 2, {{1, kLong}}, "\r1 of 2 ...r/Calculator-v2.opl"},
        ProgressCase{"UnsaidWidthIsEighty", 0, 2, {{1, std::string(100, 'n')}},
                     "\r1 of 2 ..." + std::string(69, 'n')},
        ProgressCase{"NoRoomForTheName", 9, 2, {{1, kLong}}, "\r1 of 2"},
        ProgressCase{"NoRoomForTheCounts", 4, 1000, {{1, kLong}}, "\r1 o"},
        // A shorter line covers what the longer one left.
        ProgressCase{"ShorterLineCoversTheLonger", 80, 2, {{1, "psion/Music"}, {2, "a"}},
                     "\r1 of 2 psion/Music\r2 of 2 a          "},
        ProgressCase{"LastStateDrawnOnce", 80, 2, {{2, "a"}, {2, "a"}, {2, "b"}}, "\r2 of 2 a"}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST(ProgressLineTest, NothingIsDrawnWhereStandardErrorIsNoTerminal) {
  FakePlatform fake;
  Progress progress(fake, 2, false);
  progress.Show(1, "psion/Music");
  progress.Show(2, "psion/Other");
  EXPECT_EQ(fake.errors, "");
}

}  // namespace
}  // namespace gleantxt
