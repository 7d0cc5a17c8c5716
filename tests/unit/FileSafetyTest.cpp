// What the file layer refuses so that nothing is lost: a program-editor file
// as the destination, a file another run holds, standard output that is the
// source; and what it tells of a source that ends early or changes while it
// is read.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/FileAccess.h"
#include "driver/Program.h"
#include "errors/Failure.h"
#include "support/FakePlatform.h"
#include "support/PlatformWrapper.h"
#include "support/Raised.h"
#include "support/DestinationLines.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

// A name typed in upper case.
Word Name(const std::string& word) { return Word{word, word}; }

// The tests type the bare names SRC.OPL and DST.TXT and look for the result under these full
// paths, so the two spellings must go on meaning the same files.
const std::string kSource = "C:\\WORK\\SRC.OPL";
const std::string kDestination = "C:\\WORK\\DST.TXT";

// The 36 bytes a Program-editor file starts with; bytes 16 to 19 point into
// the file and differ from file to file.
std::string EditorStart(const std::string& pointer = std::string("\x40\x01\0\0", 4)) {
  // The explicit lengths matter: the literals hold zero bytes, and without the 16 the first string
  // would end after its first byte. 16 + 4 + 16 gives the 36 bytes.
  return std::string("\x37\0\0\x10\x6d\0\0\x10\x85\0\0\x10\xf4\x63\x08\x55", 16) + pointer +
         std::string("\x5c\0\0\x10\x63\0\0\x10\0\0\0\0\x64\0\0\x10", 16);
}

// The fixed bytes with another first byte. Set in place: the MinGW build of
// GCC 12 warns of an overlap (a false one) when a short string is prefixed.
std::string WithFirstByte(char byte) {
  std::string start = EditorStart();
  start[0] = byte;
  return start;
}

// A Program-editor file whose length field (two bytes wide) gives `stated`
// bytes of text, followed by the text itself.
std::string EditorFile(const std::string& text, std::size_t stated) {
  // The length sits above two low bits that hold 01, low byte first: 40 becomes 161, stored as A1
  // 00. Two bytes can carry a stated length up to 16383; a larger one would lose its high bits
  // here.
  const std::size_t field = (stated << 2) | 1;
  return EditorStart() + static_cast<char>(field & 0xff) + static_cast<char>((field >> 8) & 0xff) + text;
}

// --- A program is never written over -------------------------------------------

struct ProgramCase {
  const char* what;
  std::string destination;
  // The code the opening must raise, or 0 where it must go through.
  ErrorCode code;
};

// GoogleTest finds this by argument lookup, so a failure shows the short label and not a dump of
// the struct's bytes.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.what; }

class ProgramGuardTest : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramGuardTest, RefusesTheFixedHeaderAndAProgramCutShort) {
  const ProgramCase& c = GetParam();
  FakePlatform fake;
  fake.AddFile(kDestination, c.destination);
  FileAccess files(fake);
  EXPECT_EQ(Raised([&] { files.CloseFile(files.OpenDestination(Name("DST.TXT"))); }), c.code);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  if (c.code != 0) {
    EXPECT_EQ(fake.FileBytes(kDestination), c.destination);
    EXPECT_EQ(fake.CallCount(Call::kWrite), 0);
  } else {
    EXPECT_EQ(fake.FileBytes(kDestination), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, ProgramGuardTest,
    testing::Values(ProgramCase{"a saved program", EditorStart() + "\x0d\x0atext\x06\x01", 58},
                    ProgramCase{"its own stream pointer", EditorStart(std::string("\xff\xfe\xfd\xfc", 4)), 58},
                    ProgramCase{"the header alone", EditorStart(), 58},
                    // Cut short, a program is known by its identifiers.
                    ProgramCase{"one byte short of the header", EditorStart().substr(0, 35), 58},
                    ProgramCase{"the three identifiers alone", EditorStart().substr(0, 12), 58},
                    ProgramCase{"cut short, then a byte differs", EditorStart().substr(0, 20) + "\x5d", 0},
                    ProgramCase{"one byte short of the identifiers", EditorStart().substr(0, 11), 0},
                    ProgramCase{"first identifier differs", WithFirstByte('\x38'), 0},
                    ProgramCase{"last fixed byte differs", EditorStart().substr(0, 35) + "\x11", 0},
                    ProgramCase{"text", "PROC main:\r\nENDP\r\n", 0}, ProgramCase{"empty", "", 0}));

TEST(ProgramGuard, AReadOnlyProgramIsStillAProgram) {
  FakePlatform fake;
  fake.AddFile(kDestination, EditorStart())->readOnly = true;
  FileAccess files(fake);
  EXPECT_EQ(Raised([&] { files.OpenDestination(Name("DST.TXT")); }), 58);
}

TEST(ProgramGuard, ASecondNameOfTheSourceIsTheOpenFileFirst) {
  FakePlatform fake;
  fake.AddFile(kSource, EditorFile("a\x06", 2));
  fake.AddLink("C:\\WORK\\LINK.OPL", kSource);
  FileAccess files(fake);
  files.ProbeSource(Name("SRC.OPL"));
  files.OpenSource(Name("SRC.OPL"));
  EXPECT_EQ(Raised([&] { files.OpenDestination(Name("LINK.OPL")); }), 55);
  EXPECT_EQ(fake.OpenHandles(), 1U);
}

// A disk file that cannot be read might be a program: it is never written
// over. A device that cannot be read holds none, and is written.
// A file that cannot be read refuses its next two opens: the one for
// reading and writing, then the look for a program.
std::vector<FakePlatform::Fault> Unreadable(const FakePlatform& fake, Refusal refusal) {
  const int next = fake.CallCount(Call::kOpen) + 1;
  return {{Call::kOpen, next, refusal, std::nullopt}, {Call::kOpen, next + 1, refusal, std::nullopt}};
}

TEST(ProgramGuard, ADiskFileThatCannotBeReadIsNotWrittenOver) {
  FakePlatform fake;
  fake.AddFile(kDestination, "old");
  fake.faults = Unreadable(fake, Refusal{DosError::kAccessDenied, ExtendedReason::kAccessDenied});
  FileAccess files(fake);
  EXPECT_EQ(Raised([&] { files.OpenDestination(Name("DST.TXT")); }), 75);
  EXPECT_EQ(fake.FileBytes(kDestination), "old");
  EXPECT_EQ(fake.OpenHandles(), 0U);

  const auto printer = fake.AddFile("C:\\DEV\\LP0", "");
  printer->characterDevice = true;
  fake.faults = Unreadable(fake, Refusal{DosError::kAccessDenied, ExtendedReason::kAccessDenied});
  DestinationFile& device = files.OpenDestination(Name("\\DEV\\LP0"));
  WriteLine(device, "text");
  files.CloseFile(device);
  EXPECT_EQ(printer->bytes, "text\r\n");

  fake.faults = Unreadable(fake, Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kNotReady});
  EXPECT_EQ(Raised([&] { files.OpenDestination(Name("DST.TXT")); }), 71);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST(ProgramGuard, ADeviceIsNeverReadForAHeader) {
  FakePlatform fake;
  const auto device = fake.AddFile("C:\\DEV\\TTY", EditorStart());
  device->characterDevice = true;
  FileAccess files(fake);
  files.OpenDestination(Name("\\DEV\\TTY"));
  EXPECT_EQ(fake.CallCount(Call::kRead), 0);
  EXPECT_EQ(device->bytes, EditorStart());
}

// --- Locks -----------------------------------------------------------------------

TEST(Locks, TheSourceIsSharedAndTheDestinationExclusiveUntilTheirClose) {
  FakePlatform fake;
  fake.AddFile(kSource, "bytes");
  // A destination that is there, which another run can meet; a new one has
  // no name until its close.
  fake.AddFile(kDestination, "old text");
  FileAccess files(fake);
  files.ProbeSource(Name("SRC.OPL"));
  // The probe only looks; the source it stays open for is locked, and is
  // not opened again.
  EXPECT_EQ(fake.LockOn(kSource), std::nullopt);
  SourceFile& source = files.OpenSource(Name("SRC.OPL"));
  EXPECT_EQ(fake.LockOn(kSource), LockMode::kShared);
  EXPECT_EQ(fake.CallCount(Call::kOpen), 1);
  EXPECT_EQ(fake.OpenHandles(), 1U);
  files.OpenDestination(Name("DST.TXT"));
  EXPECT_EQ(fake.LockOn(kSource), LockMode::kShared);
  EXPECT_EQ(fake.LockOn(kDestination), LockMode::kExclusive);
  files.CloseFile(source);
  EXPECT_EQ(fake.LockOn(kSource), std::nullopt);
  files.CloseAll();
  EXPECT_EQ(fake.LockOn(kDestination), std::nullopt);
}

// Another process holds a lock on the source or the destination.
struct ForeignLockCase {
  const char* what;
  bool onSource;
  LockMode mode;
  // The status RunProgram must return; 0 means the conversion goes through despite the lock.
  int status;
  std::string message;
};

void PrintTo(const ForeignLockCase& c, std::ostream* out) { *out << c.what; }

class ForeignLockTest : public testing::TestWithParam<ForeignLockCase> {};

TEST_P(ForeignLockTest, EndsTheRunBeforeAnythingIsWritten) {
  const ForeignLockCase& c = GetParam();
  FakePlatform fake;
  fake.arguments = {"SRC.OPL", "DST.TXT"};
  // 38 bytes stand before the text, 0x06 ends the line and 0x01 ends the text, so the 2000 filler
  // bytes must not reach the destination.
  const std::string source = std::string(38, 'H') + "line\x06\x01" + std::string(2000, 'p');
  // Exactly one of the two files gets the foreign lock; the other has none.
  fake.AddFile(kSource, source)->foreignLock = c.onSource ? std::optional(c.mode) : std::nullopt;
  fake.AddFile(kDestination, "old")->foreignLock = c.onSource ? std::nullopt : std::optional(c.mode);
  EXPECT_EQ(RunProgram(fake), c.status);
  EXPECT_EQ(fake.errors, c.message);
  EXPECT_EQ(fake.FileBytes(kDestination), c.status == 0 ? "line\r\n" : "old");
  EXPECT_EQ(fake.FileBytes(kSource), source);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

// Two shared locks can stand together, so another reader of the source does no harm. The
// destination is locked exclusively, so there even a reader is enough to refuse the run.
INSTANTIATE_TEST_SUITE_P(
    Holders, ForeignLockTest,
    testing::Values(
        ForeignLockCase{"a writer of the source", true, LockMode::kExclusive, 70,
                        "Error 70 - File in use or write-protected - SRC.OPL\r\n"},
        ForeignLockCase{"another reader of the source", true, LockMode::kShared, 0, ""},
        ForeignLockCase{"a writer of the destination", false, LockMode::kExclusive, 70,
                        "Error 70 - File in use or write-protected - DST.TXT\r\n"},
        ForeignLockCase{"a reader of the destination", false, LockMode::kShared, 70,
                        "Error 70 - File in use or write-protected - DST.TXT\r\n"}));

// --- Standard output that is the source -------------------------------------------

TEST(StandardOutput, TheConsoleOrAScreenWithoutTerminalOntoTheSourceIsRefused) {
  for (const char* device : {"CONS:", "SCRN:"}) {
    FakePlatform fake;
    fake.arguments = {"SRC.OPL", device};
    const std::string source = std::string(38, 'H') + "line\x06\x01" + std::string(2000, 'p');
    fake.AddFile(kSource, source);
    // Output sent to either device would land in the file being read, so the run must stop with
    // the source unchanged.
    fake.standardOutputFile = kSource;
    EXPECT_EQ(RunProgram(fake), 55) << device;
    EXPECT_EQ(fake.errors, "File already open - SRC.OPL\r\n") << device;
    EXPECT_EQ(fake.FileBytes(kSource), source) << device;
  }
}

// --- Sources that end early or change -----------------------------------------------

TEST(SourceChecks, AProgramEndingBeforeItsStatedLengthKeepsItsLinesAndIsTold) {
  FakePlatform fake;
  fake.arguments = {"SRC.OPL", "DST.TXT"};
  // Stated 40 bytes of text; 11 are there.
  fake.AddFile(kSource, EditorFile("one\x06two\x06thr", 40));
  EXPECT_EQ(RunProgram(fake), 81);
  EXPECT_EQ(fake.errors, "Source ends before its stated length - SRC.OPL\r\n");
  // The unfinished "thr" has no 0x06 after it and is left out; the two complete lines stay
  // although the status is 81.
  EXPECT_EQ(fake.FileBytes(kDestination), "one\r\ntwo\r\n");
}

TEST(SourceChecks, AProgramHoldingItsWholeTextIsNotTold) {
  FakePlatform fake;
  fake.arguments = {"SRC.OPL", "DST.TXT"};
  // The text is 3 + 1 + 3 + 1 = 8 bytes, just as stated. No 0x01 follows, so reaching the stated
  // length must count as a proper end.
  fake.AddFile(kSource, EditorFile("one\x06two\x06", 8));
  EXPECT_EQ(RunProgram(fake), 0);
  EXPECT_EQ(fake.errors, "");
  EXPECT_EQ(fake.FileBytes(kDestination), "one\r\ntwo\r\n");
}

// Another program grows or cuts the source after its first block was read.
class ChangingSource : public PlatformWrapper {
 public:
  ChangingSource(FakePlatform& fake, std::shared_ptr<FakePlatform::FakeFile> file, std::string after)
      : PlatformWrapper(fake), file_(std::move(file)), after_(std::move(after)) {}
  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override {
    const Outcome<std::size_t> got = PlatformWrapper::ReadAt(handle, buffer, count, offset);
    // The swap comes after the real read, so the first block still holds the old bytes and later
    // reads and size checks meet the new ones. The file is shared with the fake platform, which
    // therefore sees the change.
    if (++reads_ == 1) file_->bytes = after_;
    return got;
  }

 private:
  std::shared_ptr<FakePlatform::FakeFile> file_;
  std::string after_;
  int reads_ = 0;
};

TEST(SourceChecks, ASourceWhoseSizeChangesWhileReadKeepsItsLinesAndIsTold) {
  const std::string source = std::string(38, 'H') + "one\x06two\x06\x01" + std::string(2000, 'p');
  // The text with its 0x01 ends at byte 47 (38 + 9), so the cut to 50 bytes still holds it all.
  // Both changes touch filler alone, and the difference in size is what has to be noticed.
  for (const std::string& after : {source + "grown", source.substr(0, 50)}) {
    FakePlatform fake;
    fake.arguments = {"/B16", "SRC.OPL", "DST.TXT"};
    const auto file = fake.AddFile(kSource, source);
    ChangingSource changing(fake, file, after);
    // The program runs on the wrapper, while its messages and files are looked up in the fake
    // beneath it.
    EXPECT_EQ(RunProgram(changing), 82);
    EXPECT_EQ(fake.errors, "Source changed while it was read - SRC.OPL\r\n");
    EXPECT_EQ(fake.FileBytes(kDestination), "one\r\ntwo\r\n");
  }
}

}  // namespace
}  // namespace gleantxt
