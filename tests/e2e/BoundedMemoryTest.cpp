// Memory bounded by a constant whatever the source: a paragraph far longer
// than any buffer streams through, from a file and from a pipe, and a text
// that runs on past what a program can hold is refused at once, fifteen at
// a time, all in a peak under 16 MiB as GNU time measures it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ProgramFiles.h"
#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

constexpr long kPeakLimitKiB = 16 * 1024;
// A sanitizer's shadow memory is counted in the peak too, and so is an
// emulator's own (GLEANTXT_EMULATED: the program runs through qemu on a
// POSIX host): there the runs are checked for what they give, not for their
// memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
const bool kPeakMeasured = !kSanitized && std::getenv("GLEANTXT_EMULATED") == nullptr;
constexpr std::uintmax_t kSparseSize = std::uintmax_t{3} << 30;
constexpr std::size_t kLongLine = std::size_t{64} << 20;
const char* const kTime = "/usr/bin/time";

// A program whose text is "PROC main:" and then nothing but 0x00 to 3 GiB,
// as a sparse file: its second paragraph never ends.
void WriteSparse(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << programs::File(programs::Text({"PROC main:"}), "");
  fs::resize_file(path, kSparseSize);
}

// Runs the program with these arguments, then the shell's words (its
// redirections), under GNU time fed by the shell's input, and gives the peak
// in KiB.
struct Measured {
  RunResult run;
  long peakKiB = -1;
};
Measured UnderTime(const TempDir& dir, const std::string& input, const std::string& shell,
                   const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"sh", "-c", input + std::string(kTime) + " -f %M -o peak \"$@\" " + shell, "sh"};
  for (const std::string& word : ProgramCommand(arguments)) command.push_back(word);
  Measured measured;
  measured.run = RunCommand(command, dir.path(), {.input = "", .timeoutSeconds = 60});
  const std::string peak = dir.Read("peak");
  // GNU time puts a line of its own before the figure when the status is not 0.
  const std::size_t last = peak.find_last_of("0123456789");
  if (last != std::string::npos) {
    const std::size_t first = peak.find_last_not_of("0123456789", last);
    measured.peakKiB = std::stol(peak.substr(first == std::string::npos ? 0 : first + 1, last - first));
  }
  return measured;
}

class BoundedMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (UnderEmulator()) GTEST_SKIP() << "GNU time would measure the emulator";
    if (!fs::exists(kTime)) GTEST_SKIP() << "GNU time is not installed at " << kTime;
  }
  TempDir dir;
};

TEST_F(BoundedMemoryTest, FifteenSourcesLongerThanAProgramAreRefusedAtOnce) {
  fs::create_directory(dir / "PSION");
  std::string refusals;
  for (int i = 10; i < 25; ++i) {
    WriteSparse(dir / "PSION" / ("BIG" + std::to_string(i) + ".OPL"));
    refusals += "Text too long for a program - PSION/BIG" + std::to_string(i) + ".OPL\n";
  }
  const Measured measured = UnderTime(dir, "", "", {"-j", "15", "-t", "OUT", "PSION"});
  EXPECT_EQ(measured.run.exitStatus, 92);
  EXPECT_EQ(measured.run.errors, refusals);
  EXPECT_GT(measured.peakKiB, 0);
  if (kPeakMeasured) {
    EXPECT_LT(measured.peakKiB, kPeakLimitKiB);
  }
  // No text of such a source is left: the refusal comes before its move
  // into place.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir / "OUT")) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
}

TEST_F(BoundedMemoryTest, StandardOutputGivesTheLinesBeforeTheParagraphThatRunsOn) {
  WriteSparse(dir / "BIG.OPL");
  const Measured measured = UnderTime(dir, "", "", {"--stdout", "BIG.OPL"});
  EXPECT_EQ(measured.run.exitStatus, 92);
  EXPECT_EQ(measured.run.output, "PROC main:\n");
  EXPECT_EQ(measured.run.errors, "Text too long for a program - BIG.OPL\n");
  EXPECT_GT(measured.peakKiB, 0);
  if (kPeakMeasured) {
    EXPECT_LT(measured.peakKiB, kPeakLimitKiB);
  }
}

// A 64 MiB paragraph, from the file itself and through a pipe, where the
// stream cannot look at the end first.
TEST_F(BoundedMemoryTest, AParagraphLongerThanAnyBufferStreamsThrough) {
  const std::string longLine(kLongLine, 'L');
  dir.Write("LONG.OPL", programs::Program({"PROC main:", longLine, "ENDP"}));
  const std::string expected = "PROC main:\n" + longLine + "\nENDP\n";
  struct Form {
    const char* name;
    const char* input;
    const char* shell;
    std::vector<std::string> arguments;
  };
  for (const Form& form : {Form{"named", "", "> out", {"--stdout", "LONG.OPL"}},
                           Form{"redirected", "", "< LONG.OPL > out", {"--stdout", "-"}},
                           Form{"piped", "cat LONG.OPL | ", "> out", {"--stdout", "-"}}}) {
    const Measured measured = UnderTime(dir, form.input, form.shell, form.arguments);
    EXPECT_EQ(measured.run.exitStatus, 0) << form.name << ": " << measured.run.errors;
    EXPECT_TRUE(dir.Read("out") == expected) << form.name << ": the text differs";
    EXPECT_GT(measured.peakKiB, 0) << form.name;
    if (kPeakMeasured) {
      EXPECT_LT(measured.peakKiB, kPeakLimitKiB) << form.name;
    }
  }
}

}  // namespace
}  // namespace gleantxt::e2e
