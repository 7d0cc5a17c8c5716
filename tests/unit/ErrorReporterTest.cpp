// The reporter: every code's message or fallback line, the last-resort
// report and its pause, the reporting state that keeps a second failure
// from a second message, and what start-up checks before anything else.

#include "errors/ErrorReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "driver/Program.h"
#include "errors/Failure.h"
#include "errors/Messages.h"
#include "support/ConsoleTexts.h"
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

// The fourth read of the source: a few blocks have given lines by then, when
// each block is read on its own and each write-out handed on at once.
FakePlatform::Fault FourthReadFails(HardwareFailure failure) {
  return {FakePlatform::Call::kRead, 4, Hardware(failure), std::nullopt};
}

constexpr const char* kSource = "C:\\WORK\\SRC";
constexpr const char* kDestination = "C:\\WORK\\DST";

// Records the order of the console's pause steps.
class RecordingFake : public FakePlatform {
 public:
  std::vector<std::string> events;
  std::size_t consoleAtRestore = 0;
  // At each write to the console: whether failure handling was taken over.
  std::vector<bool> takenOverAtWrites;

  void Delay(int milliseconds) override {
    events.push_back("delay after:" + errors);
    FakePlatform::Delay(milliseconds);
  }
  void FlushAndReadKey() override {
    events.push_back("key after:" + errors);
    FakePlatform::FlushAndReadKey();
  }
  Outcome<std::size_t> WriteStandardOutput(std::string_view bytes) override {
    takenOverAtWrites.push_back(takeOvers > restores);
    return FakePlatform::WriteStandardOutput(bytes);
  }
  void WriteStandardError(std::string_view bytes) override {
    takenOverAtWrites.push_back(takeOvers > restores);
    FakePlatform::WriteStandardError(bytes);
  }
  void RestoreFailureHandling() override {
    consoleAtRestore = output.size() + errors.size();
    FakePlatform::RestoreFailureHandling();
  }
};

// A standard error that fails the way a redirected one on a failing disk
// does: the write raises a hardware failure, here inside the report's
// message; what follows it gets through.
class FailingConsoleFake : public FakePlatform {
 public:
  void WriteStandardError(std::string_view bytes) override {
    if (!failed_) {
      failed_ = true;
      RaiseError(75);
    }
    FakePlatform::WriteStandardError(bytes);
  }

 private:
  bool failed_ = false;
};

// --- Messages ------------------------------------------------------------------

// Every code the program raises, reported while armed: its table message or
// its fallback line, naming the word when the failure has one, on standard
// error, and the code as the exit status.
struct MessageCase {
  ErrorCode code;
  std::string subject;
  std::string errors;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.code << " [" << c.subject << "]"; }

class MessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, GoesToStandardErrorAndSetsTheExitStatus) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  reporter.ArmReporter();
  reporter.Report(Failure{GetParam().code, Here(), GetParam().subject});
  EXPECT_EQ(fake.errors, GetParam().errors);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(reporter.ExitStatus(), GetParam().code);
}

std::vector<MessageCase> MessageCases() {
  std::vector<MessageCase> all = {
      {6, "", cases::kOverflow},
      {53, "OUT/X.TXT", "File not found - OUT/X.TXT\r\n"},
      {55, "SRC.OPL", "File already open - SRC.OPL\r\n"},
      {57, "CONS:", "Device I/O error\r\n"},
      {58, "PROG.OPL", "File already exists - PROG.OPL\r\n"},
      {61, "", "Disk full\r\n"},
      {61, "TMPDIR=/full", "Disk full - TMPDIR=/full\r\n"},
      {64, "A+B", "Bad file name - A+B\r\n"},
      // A control byte of a name is shown, never sent.
      {64, "\x1B]0;T\x07", "Bad file name - \\x1B]0;T\\x07\r\n"},
      {76, "X\x7F\\Y", "Error 76 - Path not found - X\\x7F\\Y\r\n"},
      {67, "DST.TXT", "Too many files\r\n"},
      {77, "", cases::kTooFew},
      {78, "/X", "Invalid switch - /X\r\n"},
      {79, "", cases::kTooLongMessage},
      {80, "", cases::kTooMany},
      {81, "PROG.OPL", "Source ends before its stated length - PROG.OPL\r\n"},
      {82, "PROG.OPL", "Source changed while it was read - PROG.OPL\r\n"},
      // Every other code the program raises takes the fallback line.
      {76, "OUT/X.TXT", "Error 76 - Path not found - OUT/X.TXT\r\n"},
      {75, "RO.TXT", "Error 75 - Access denied - RO.TXT\r\n"},
      {5, "", "Error 5 - Negative buffer size\r\n"},
      {200, "", "Error 200 - Unknown failure\r\n"},
  };
  // And every row without a message of its own.
  for (const MessageRow& row : MessageTable()) {
    if (row.message.empty()) all.push_back({row.code, "F.TXT", cases::Fallback(row.code, "F.TXT")});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Codes, MessageTest, testing::ValuesIn(MessageCases()));

// Each row has either a message or a fallback reason, never both and never
// neither: a code without a message must not fall back to the words kept for
// a code the program never raises. And each code has one row.
TEST(MessageTest, EveryRowHasAMessageOrAReason) {
  std::vector<ErrorCode> codes;
  for (const MessageRow& row : MessageTable()) {
    EXPECT_NE(row.message.empty(), row.reason.empty()) << row.code;
    codes.push_back(row.code);
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
}

// The reader of the output has gone: the run ends with the code and says
// nothing at all.
TEST(MessageTest, SilentFailureWritesNothing) {
  FakePlatform fake;
  fake.inputIsConsole = fake.errorIsConsole = true;
  ErrorReporter reporter(fake);
  reporter.ArmReporter();
  reporter.Report(Failure{57, Here(), "CONS:", true});
  EXPECT_EQ(fake.errors, "");
  EXPECT_EQ(reporter.ExitStatus(), 57);

  FakePlatform unarmed;
  unarmed.inputIsConsole = unarmed.errorIsConsole = true;
  ErrorReporter early(unarmed);
  early.Report(Failure{57, Here(), "CONS:", true});
  EXPECT_EQ(unarmed.errors, "");
  EXPECT_EQ(unarmed.keysRead, 0);
  EXPECT_EQ(early.ExitStatus(), 57);
}

TEST(ErrorReporterTest, AnEndStepThatKeepsFailingDoesNotKeepTheRunFromEnding) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  reporter.ArmReporter();
  // Gives up failing only after far more rounds than any end needs, so that
  // an unbounded loop shows as a count rather than as a hung test.
  int rounds = 0;
  reporter.SetEndStep([&rounds] {
    if (++rounds < 1000) RaiseError(75);
  });
  reporter.FinishRun();
  EXPECT_GT(rounds, 1);
  EXPECT_LT(rounds, 20);
  const std::string text = LastResortPattern("Path/File access error");
  std::string pattern;
  for (int i = 0; i < rounds; ++i) pattern += text;
  EXPECT_TRUE(Matches(fake.errors, pattern)) << fake.errors;
  EXPECT_EQ(reporter.ExitStatus(), 75);
}

TEST(ErrorReporterTest, AWarningAtTheEndGoesToStandardErrorAndLeavesTheStatusZero) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  reporter.ArmReporter();
  bool ended = false;
  reporter.SetEndStep([&ended] { ended = true; });
  reporter.FinishRun("Something left out");
  EXPECT_EQ(fake.errors, "Something left out\r\n");
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(reporter.ExitStatus(), 0);
  EXPECT_TRUE(ended);
}

// --- The last-resort report -------------------------------------------------

struct LastResortCase {
  ErrorCode code;
  std::string text;
};

// A case shows as its code and text where a test reports it.
void PrintTo(const LastResortCase& c, std::ostream* out) { *out << c.code << " " << c.text; }

class LastResortTest : public testing::TestWithParam<LastResortCase> {};

TEST_P(LastResortTest, WritesItsExactBytesAndRunsTheEndStep) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  int endSteps = 0;
  reporter.SetEndStep([&endSteps] { ++endSteps; });

  // Unarmed: the table cannot be used yet.
  reporter.Report(Failure{GetParam().code, Here(), {}});

  EXPECT_TRUE(Matches(fake.errors, LastResortPattern(GetParam().text))) << fake.errors;
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(reporter.ExitStatus(), GetParam().code);
  EXPECT_EQ(endSteps, 1);
  EXPECT_EQ(fake.keysRead, 0);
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
    reporter.Report(Failure{61, where, {}});
    return fake.errors.substr(fake.errors.size() - 11, 9);
  };
  const std::string here = reportFrom(Here());
  const std::string there = reportFrom(Here());
  EXPECT_TRUE(Matches(here, kAddress)) << here;
  EXPECT_NE(here, there);
}

// --- The pause ----------------------------------------------------------------

struct ConsoleCase {
  bool input;
  bool errors;
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
  *out << "input " << (c.input ? "console" : "redirected") << ", error " << (c.errors ? "console" : "redirected");
}

class ConsolePauseTest : public testing::TestWithParam<ConsoleCase> {};

// Standard output plays no part: with CONS: as the destination it carries
// the text, and the report is on standard error.
TEST_P(ConsolePauseTest, PausesOnlyWhenInputAndErrorAreTheConsole) {
  RecordingFake fake;
  fake.inputIsConsole = GetParam().input;
  fake.errorIsConsole = GetParam().errors;
  fake.outputIsConsole = !GetParam().errors;
  ErrorReporter reporter(fake);
  reporter.Report(Failure{71, Here(), {}});

  const std::string report = LastResortPattern("Disk not ready");
  EXPECT_EQ(fake.output, "");
  if (GetParam().input && GetParam().errors) {
    EXPECT_TRUE(Matches(fake.errors, report + kPrompt)) << fake.errors;
    // The prompt is out before the delay and the key, the line end after.
    const std::string prompted = fake.errors.substr(0, fake.errors.size() - 2);
    EXPECT_EQ(fake.events, (std::vector<std::string>{"delay after:" + prompted, "key after:" + prompted}));
    EXPECT_EQ(fake.keysRead, 1);
    EXPECT_EQ(fake.delays, 1);
  } else {
    EXPECT_TRUE(Matches(fake.errors, report)) << fake.errors;
    EXPECT_TRUE(fake.events.empty());
    EXPECT_EQ(fake.keysRead, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, ConsolePauseTest,
                         testing::Values(ConsoleCase{true, true}, ConsoleCase{true, false},
                                         ConsoleCase{false, true}, ConsoleCase{false, false}));

TEST(ConsolePauseTest, NoPauseAfterATableMessageOrTheHelpScreen) {
  const std::pair<std::vector<std::string>, int> runs[] = {{{}, 0}, {{"a"}, 77}, {{"/B-1"}, 5}};
  for (const auto& [arguments, status] : runs) {
    FakePlatform fake;
    fake.inputIsConsole = fake.outputIsConsole = fake.errorIsConsole = true;
    fake.arguments = arguments;
    EXPECT_EQ(RunProgram(fake), status);
    EXPECT_EQ(fake.keysRead, 0) << status;
    EXPECT_EQ(fake.errors.find("Hit any key"), std::string::npos) << status;
  }
}

// --- The reporting state ------------------------------------------------------

struct EndStepCase {
  const char* name;
  HardwareFailure readFailure;
  std::string message;  // the report of the first failure, as a pattern
  bool console;
  int status;
};

void PrintTo(const EndStepCase& c, std::ostream* out) { *out << c.name; }

class ReportingStateTest : public testing::TestWithParam<EndStepCase> {};

// The first failure is reported from the table; the destination's final
// write-out then fails for want of space while the end step runs. That
// second failure gets the last-resort report, never a second table message.
TEST_P(ReportingStateTest, FailingFinalWriteOutGetsTheLastResortReport) {
  const EndStepCase& c = GetParam();
  FakePlatform fake;
  fake.arguments = {"/B64", "src", "dst"};
  fake.inputIsConsole = fake.errorIsConsole = c.console;
  const std::string source = ManyLinesSource();
  fake.AddFile(kSource, source);
  fake.diskCapacity = source.size();
  fake.faults.push_back(FourthReadFails(c.readFailure));

  // The first failure is the one the status tells of.
  EXPECT_EQ(RunProgram(fake, kDosTransfers), c.status);

  std::string expected = c.message + LastResortPattern("Disk full");
  if (c.console) expected += kPrompt;
  EXPECT_TRUE(Matches(fake.errors, expected)) << fake.errors;
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.keysRead, c.console ? 1 : 0);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.FileBytes(kDestination), "");
  EXPECT_EQ(fake.restores, 1);
}

INSTANTIATE_TEST_SUITE_P(
    FirstFailures, ReportingStateTest,
    testing::Values(
        EndStepCase{"AfterTheFallback", HardwareFailure::kNotReady, "Error 71 - Disk not ready - SRC\r\n", false, 71},
        EndStepCase{"AfterTheFallbackAtTheConsole", HardwareFailure::kNotReady, "Error 71 - Disk not ready - SRC\r\n",
                    true, 71},
        EndStepCase{"AfterATableRow", HardwareFailure::kOther, "Device I/O error\r\n", false, 57}),
    [](const testing::TestParamInfo<EndStepCase>& info) { return std::string(info.param.name); });

TEST(ReportingStateTest, FailureWhileTheMessageIsWrittenGetsNoSecondTableMessage) {
  FailingConsoleFake fake;
  fake.arguments = {"/B64", "src", "dst"};
  fake.AddFile(kSource, ManyLinesSource());
  fake.faults.push_back(FourthReadFails(HardwareFailure::kNotReady));

  EXPECT_EQ(RunProgram(fake, kDosTransfers), 71);

  EXPECT_TRUE(Matches(fake.errors, LastResortPattern("Path/File access error"))) << fake.errors;
  // The end step still wrote out the lines converted before the failure.
  const std::string written = fake.FileBytes(kDestination);
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(Matches(written, "(LINE\r\n)+")) << written;
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

// Output held back is handed on before the message; when that fails, its
// failure came first and is the one reported.
TEST(ReportingStateTest, AFailureOfTheSettleStepIsReportedInstead) {
  for (const bool settleFails : {false, true}) {
    FakePlatform fake;
    ErrorReporter reporter(fake);
    reporter.ArmReporter();
    int settled = 0;
    reporter.SetSettleStep([&] {
      ++settled;
      if (settleFails) RaiseError(code::kDiskFull);
    });
    reporter.Report(Failure{code::kDiskNotReady, Here(), {}});
    EXPECT_EQ(fake.errors, settleFails ? "Disk full\r\n" : "Error 71 - Disk not ready\r\n");
    EXPECT_EQ(reporter.ExitStatus(), settleFails ? code::kDiskFull : code::kDiskNotReady);
    EXPECT_EQ(settled, 1);
  }
}

TEST(ReportingStateTest, FailureOfTheEndStepAfterSuccessIsLastResort) {
  FakePlatform fake;
  ErrorReporter reporter(fake);
  reporter.ArmReporter();
  EXPECT_EQ(reporter.state(), ReporterState::kArmed);
  // The end step of a run that went well fails: the state is already
  // reporting.
  int rounds = 0;
  reporter.SetEndStep([&rounds] {
    if (++rounds == 1) RaiseError(25);
  });
  reporter.FinishRun();
  EXPECT_EQ(reporter.state(), ReporterState::kReporting);
  EXPECT_TRUE(Matches(fake.errors, LastResortPattern("Device fault"))) << fake.errors;
  // The step runs again for whatever the failure left open.
  EXPECT_EQ(rounds, 2);
  // A run that ended well until its end step lost something: not 0.
  EXPECT_EQ(reporter.ExitStatus(), 25);
}

// --- Start-up -----------------------------------------------------------------

struct StartUpCase {
  DosVersion version;
  bool memory;
  std::string errors;  // empty: the run goes on to the help screen
  bool runs;
  int status;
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
  fake.inputIsConsole = fake.outputIsConsole = fake.errorIsConsole = true;
  EXPECT_EQ(RunProgram(fake), c.status);
  if (c.runs) {
    EXPECT_EQ(fake.output.substr(0, 59), "Converts native Psion OPL32 source code to plain text, v1.0");
    EXPECT_EQ(fake.takeOvers, 1);
  } else {
    EXPECT_EQ(fake.errors, c.errors);
    EXPECT_EQ(fake.output, "");
    EXPECT_EQ(fake.takeOvers, 0);
    EXPECT_EQ(fake.restores, 0);
  }
  EXPECT_EQ(fake.keysRead, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, StartUpTest,
    testing::Values(StartUpCase{{1, 0}, true, "", false, 73}, StartUpCase{{1, 99}, true, "", false, 73},
                    StartUpCase{{2, 0}, true, "\r\nRequires DOS 2.10 or later\r\n", false, 73},
                    StartUpCase{{2, 9}, true, "\r\nRequires DOS 2.10 or later\r\n", false, 73},
                    StartUpCase{{2, 10}, true, "", true, 0}, StartUpCase{{3, 0}, true, "", true, 0},
                    StartUpCase{{5, 0}, false, "\r\nOut of memory\r\n", false, 14},
                    StartUpCase{{2, 0}, false, "\r\nRequires DOS 2.10 or later\r\n", false, 73}));

// --- What start-up changes is put back at every end ---------------------------

TEST(PlatformSettingsTest, FailureHandlingTakenOverForTheRunAndPutBackAtEveryEnd) {
  const std::vector<std::vector<std::string>> commandLines = {{}, {"a"}, {"/B-1"}, {"/B64", "src", "dst"}};
  for (const std::vector<std::string>& arguments : commandLines) {
    const std::string tail = testing::PrintToString(arguments);
    RecordingFake fake;
    fake.arguments = arguments;
    fake.AddFile(kSource, ManyLinesSource());
    if (arguments.size() == 3) {
      // A last-resort end: the final write-out finds the disk full.
      fake.diskCapacity = ManyLinesSource().size();
      fake.faults.push_back(FourthReadFails(HardwareFailure::kNotReady));
    }
    EXPECT_EQ(RunProgram(fake) == 0, arguments.empty()) << tail;
    EXPECT_EQ(fake.takeOvers, 1) << tail;
    EXPECT_EQ(fake.restores, 1) << tail;
    // Put back last, after every byte of the console.
    EXPECT_EQ(fake.consoleAtRestore, fake.output.size() + fake.errors.size()) << tail;
    ASSERT_FALSE(fake.takenOverAtWrites.empty()) << tail;
    for (const bool atWrite : fake.takenOverAtWrites) EXPECT_TRUE(atWrite) << tail;
  }
}

}  // namespace
}  // namespace gleantxt
