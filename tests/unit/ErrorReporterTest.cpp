#include "errors/ErrorReporter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "driver/Program.h"
#include "errors/Failure.h"
#include "support/FakePlatform.h"

namespace gleantxt {
namespace {

const std::string kAddress = "[0-9A-F]{4}:[0-9A-F]{4}";
const std::string kPrompt = "\r\nHit any key to return to system\r\n";

// The last-resort text for one code, as a pattern: only the address is free.
std::string LastResortPattern(const std::string& text) {
  return "\r\n" + text + " in line No line number in module GLEANTXT at address " + kAddress + "\r\n";
}

bool Matches(const std::string& console, const std::string& pattern) {
  return std::regex_match(console, std::regex(pattern));
}

// A source of many short paragraphs; with /B64 its lines stay within the
// 512-byte output buffer for the first few blocks.
std::string ManyLinesSource() {
  std::string source = std::string(1, '\0') + std::string(37, 'H') + "Z";
  for (int i = 0; i < 600; ++i) source += "LINE\x06";
  return source;
}

// The fourth read of the source: a few blocks have given lines by then.
FakePlatform::Fault FourthReadFails(HardwareFailure failure) {
  return {FakePlatform::Call::kRead, 4, Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, failure}, std::nullopt};
}

constexpr const char* kSource = "C:\\WORK\\SRC";
constexpr const char* kDestination = "C:\\WORK\\DST";

// Records the order of the console's pause steps.
class RecordingFake : public FakePlatform {
 public:
  std::vector<std::string> events;
  std::size_t consoleAtRestore = 0;
  std::vector<bool> breakCheckingAtWrites;

  void Delay(int milliseconds) override {
    events.push_back("delay after:" + console);
    FakePlatform::Delay(milliseconds);
  }
  void FlushAndReadKey() override {
    events.push_back("key after:" + console);
    FakePlatform::FlushAndReadKey();
  }
  void WriteStandardOutput(std::string_view bytes) override {
    breakCheckingAtWrites.push_back(breakChecking);
    FakePlatform::WriteStandardOutput(bytes);
  }
  void RestoreFailureHandling() override {
    consoleAtRestore = console.size();
    FakePlatform::RestoreFailureHandling();
  }
};

// A console that fails the way a redirected output on a failing disk does:
// the write raises a hardware failure, here inside the report.
class FailingConsoleFake : public FakePlatform {
 public:
  void WriteStandardOutput(std::string_view) override { RaiseError(75); }
};

// --- The last-resort report -------------------------------------------------

struct LastResortCase {
  ErrorCode code;
  std::string text;
};

class LastResortTest : public testing::TestWithParam<LastResortCase> {};

TEST_P(LastResortTest, WritesItsExactBytesRunsTheEndStepAndPutsBack) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  ASSERT_TRUE(reporter.StartUp());
  int endSteps = 0;
  reporter.AddEndStep([&endSteps] { ++endSteps; });

  // Unarmed: the table cannot be used yet.
  reporter.Report(Failure{GetParam().code, Here(), {}});

  EXPECT_TRUE(Matches(fake.console, LastResortPattern(GetParam().text))) << fake.console;
  EXPECT_EQ(endSteps, 1);
  EXPECT_EQ(fake.keysRead, 0);
  EXPECT_TRUE(fake.breakChecking);
  EXPECT_EQ(fake.restores, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LastResortTest,
    testing::Values(LastResortCase{14, "Out of string space"}, LastResortCase{24, "Device timeout"},
                    LastResortCase{25, "Device fault"}, LastResortCase{27, "Out of paper"},
                    LastResortCase{57, "Device I/O error"}, LastResortCase{61, "Disk full"},
                    LastResortCase{68, "Device unavailable"}, LastResortCase{70, "Permission denied"},
                    LastResortCase{71, "Disk not ready"}, LastResortCase{72, "Disk-media error"},
                    LastResortCase{75, "Path/File access error"}));

TEST(LastResortAddressTest, NamesThePlaceOfTheRaise) {
  const auto reportFrom = [](RaisePlace where) {
    FakePlatform fake;
      ErrorReporter reporter(fake);
    reporter.StartUp();
    reporter.Report(Failure{61, where, {}});
    return fake.console.substr(fake.console.size() - 11, 9);
  };
  const std::string here = reportFrom(Here());
  const std::string there = reportFrom(Here());
  EXPECT_TRUE(Matches(here, kAddress)) << here;
  EXPECT_NE(here, there);
}

// --- The pause ----------------------------------------------------------------

struct ConsoleCase {
  bool input;
  bool output;
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
  *out << "input " << (c.input ? "console" : "redirected") << ", output " << (c.output ? "console" : "redirected");
}

class ConsolePauseTest : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsolePauseTest, PausesOnlyWhenBothStandardHandlesAreTheConsole) {
  RecordingFake fake;
  fake.inputIsConsole = GetParam().input;
  fake.outputIsConsole = GetParam().output;
  ErrorReporter reporter(fake);
  ASSERT_TRUE(reporter.StartUp());
  reporter.Report(Failure{71, Here(), {}});

  const std::string report = LastResortPattern("Disk not ready");
  if (GetParam().input && GetParam().output) {
    EXPECT_TRUE(Matches(fake.console, report + kPrompt)) << fake.console;
    // The prompt is out before the delay and the key, the line end after.
    const std::string prompted = fake.console.substr(0, fake.console.size() - 2);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"delay after:" + prompted, "key after:" + prompted}));
    EXPECT_EQ(fake.keysRead, 1);
    EXPECT_EQ(fake.delays, 1);
  } else {
    EXPECT_TRUE(Matches(fake.console, report)) << fake.console;
    EXPECT_TRUE(fake.events.empty());
    EXPECT_EQ(fake.keysRead, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, ConsolePauseTest,
                         testing::Values(ConsoleCase{true, true}, ConsoleCase{true, false},
                                         ConsoleCase{false, true}, ConsoleCase{false, false}));

TEST(ConsolePauseTest, NoPauseAfterATableMessageOrTheHelpScreen) {
  for (const char* tail : {"", "a", "/B-1"}) {
    FakePlatform fake;
    fake.inputIsConsole = fake.outputIsConsole = true;
    fake.tail = tail;
    EXPECT_EQ(RunProgram(fake), 0);
    EXPECT_EQ(fake.keysRead, 0) << tail;
    EXPECT_EQ(fake.console.find("Hit any key"), std::string::npos) << tail;
  }
}

// --- The reporting state ------------------------------------------------------

struct EndStepCase {
  const char* name;
  HardwareFailure readFailure;
  std::string message;  // the report of the first failure, exactly
  bool console;
};

void PrintTo(const EndStepCase& c, std::ostream* out) { *out << c.name; }

class ReportingStateTest : public testing::TestWithParam<EndStepCase> {};

// The first failure is reported from the table; the destination's final
// write-out then fails for want of space while the end step runs. That
// second failure gets the last-resort report, never a second table message.
TEST_P(ReportingStateTest, FailingFinalWriteOutGetsTheLastResortReport) {
  const EndStepCase& c = GetParam();
  FakePlatform fake;
  fake.tail = "/B64 src dst";
  fake.inputIsConsole = fake.outputIsConsole = c.console;
  const std::string source = ManyLinesSource();
  fake.AddFile(kSource, source);
  fake.diskCapacity = source.size();
  fake.faults.push_back(FourthReadFails(c.readFailure));

  EXPECT_EQ(RunProgram(fake), 0);

  std::string expected = c.message + LastResortPattern("Disk full");
  if (c.console) expected += kPrompt;
  EXPECT_TRUE(Matches(fake.console, expected)) << fake.console;
  EXPECT_EQ(fake.keysRead, c.console ? 1 : 0);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.FileBytes(kDestination), "");
  EXPECT_EQ(fake.restores, 1);
}

INSTANTIATE_TEST_SUITE_P(
    FirstFailures, ReportingStateTest,
    testing::Values(EndStepCase{"AfterTheFallback", HardwareFailure::kNotReady, "Error 71 ", false},
                    EndStepCase{"AfterTheFallbackAtTheConsole", HardwareFailure::kNotReady, "Error 71 ", true},
                    EndStepCase{"AfterATableRow", HardwareFailure::kOther, "Device I/O error\r\n", false}),
    [](const testing::TestParamInfo<EndStepCase>& info) { return std::string(info.param.name); });

TEST(ReportingStateTest, FailureWhileTheMessageIsWrittenGetsNoSecondTableMessage) {
  FailingConsoleFake fake;
  fake.tail = "/B64 src dst";
  fake.AddFile(kSource, ManyLinesSource());
  fake.faults.push_back(FourthReadFails(HardwareFailure::kNotReady));

  EXPECT_EQ(RunProgram(fake), 0);

  EXPECT_TRUE(Matches(fake.console, LastResortPattern("Path/File access error"))) << fake.console;
  // The end step still wrote out the lines converted before the failure.
  const std::string written = fake.FileBytes(kDestination);
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(Matches(written, "(LINE\r\n)+")) << written;
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST(ReportingStateTest, FailureAfterTheEndRunIsLastResort) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  ASSERT_TRUE(reporter.StartUp());
  reporter.ArmReporter();
  EXPECT_EQ(reporter.state(), ReporterState::kArmed);
  // EndRun's end step fails: the state is already reporting.
  int rounds = 0;
  reporter.AddEndStep([&rounds] {
    if (++rounds == 1) RaiseError(25);
  });
  reporter.FinishRun();
  EXPECT_EQ(reporter.state(), ReporterState::kReporting);
  EXPECT_TRUE(Matches(fake.console, LastResortPattern("Device fault"))) << fake.console;
  // The step runs again for whatever the failure left open.
  EXPECT_EQ(rounds, 2);
}

// --- Start-up -----------------------------------------------------------------

struct StartUpCase {
  DosVersion version;
  bool memory;
  std::string console;  // empty: the run goes on to the help screen
  bool runs;
};

void PrintTo(const StartUpCase& c, std::ostream* out) {
  *out << "DOS " << c.version.major << "." << c.version.minor << (c.memory ? "" : ", no memory");
}

class StartUpTest : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpTest, ChecksVersionAndMemoryBeforeTakingAnything) {
  const StartUpCase& c = GetParam();
  FakePlatform fake;
  fake.version = c.version;
  fake.memoryAvailable = c.memory;
  fake.inputIsConsole = fake.outputIsConsole = true;
  EXPECT_EQ(RunProgram(fake), 0);
  if (c.runs) {
    EXPECT_EQ(fake.console.substr(0, 59), "Converts native Psion OPL32 source code to plain text, v1.0");
    EXPECT_EQ(fake.takeOvers, 1);
  } else {
    EXPECT_EQ(fake.console, c.console);
    EXPECT_EQ(fake.takeOvers, 0);
    EXPECT_EQ(fake.restores, 0);
    EXPECT_TRUE(fake.breakChecking);
  }
  EXPECT_EQ(fake.keysRead, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, StartUpTest,
    testing::Values(StartUpCase{{1, 0}, true, "", false}, StartUpCase{{1, 99}, true, "", false},
                    StartUpCase{{2, 0}, true, "\r\nRequires DOS 2.10 or later\r\n", false},
                    StartUpCase{{2, 9}, true, "\r\nRequires DOS 2.10 or later\r\n", false},
                    StartUpCase{{2, 10}, true, "", true}, StartUpCase{{3, 0}, true, "", true},
                    StartUpCase{{5, 0}, false, "\r\nOut of memory\r\n", false},
                    StartUpCase{{2, 0}, false, "\r\nRequires DOS 2.10 or later\r\n", false}));

// --- What start-up changes is put back at every end ---------------------------

TEST(PlatformSettingsTest, BreakCheckingOffForTheRunAndPutBackAtEveryEnd) {
  const std::vector<std::string> tails = {"", "a", "/B-1", "/B64 src dst"};
  for (const std::string& tail : tails) {
    for (const bool userSetting : {true, false}) {
      RecordingFake fake;
      fake.tail = tail;
      fake.breakChecking = userSetting;
      fake.AddFile(kSource, ManyLinesSource());
      if (tail == "/B64 src dst") {
        // A last-resort end: the final write-out finds the disk full.
        fake.diskCapacity = ManyLinesSource().size();
        fake.faults.push_back(FourthReadFails(HardwareFailure::kNotReady));
      }
      EXPECT_EQ(RunProgram(fake), 0) << tail;
      EXPECT_EQ(fake.breakChecking, userSetting) << tail;
      EXPECT_EQ(fake.takeOvers, 1) << tail;
      EXPECT_EQ(fake.restores, 1) << tail;
      // Put back last, after every byte of the console.
      EXPECT_EQ(fake.consoleAtRestore, fake.console.size()) << tail;
      ASSERT_FALSE(fake.breakCheckingAtWrites.empty()) << tail;
      for (const bool atWrite : fake.breakCheckingAtWrites) EXPECT_FALSE(atWrite) << tail;
    }
  }
}

}  // namespace
}  // namespace gleantxt
