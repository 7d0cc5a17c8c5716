// The two files of a conversion on the in-memory platform: which code each
// refusal of the platform becomes, what a failure names, reads at 1-based
// positions, lines written out whole, devices, and everything closed once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "files/FileAccess.h"
#include "format/Utf8Text.h"
#include "text/AsciiCase.h"
#include "driver/Program.h"
#include "errors/Failure.h"
#include "support/ConsoleTexts.h"
#include "support/FakePlatform.h"
#include "support/ParagraphCases.h"
#include "support/PlatformWrapper.h"
#include "support/Raised.h"
#include "support/DestinationLines.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

// A command-line word: upper case for the checks, as typed for the host.
Word N(const std::string& typed) { return Word{UpperCased(typed), typed}; }

// The word a raised failure names; "(none raised)" when the call returns.
std::string Named(const std::function<void()>& call) {
  // Only a Failure is caught here; an exception of another type passes through and fails the test
  // by itself.
  try {
    call();
  } catch (const Failure& failure) {
    return failure.subject;
  }
  return "(none raised)";
}

Refusal Denied(ExtendedReason extended) { return {DosError::kAccessDenied, extended}; }
FakePlatform::Fault Fails(Call call, int occurrence, Refusal refusal) {
  return {call, occurrence, refusal, std::nullopt};
}
FakePlatform::Fault Accepts(int occurrence, std::size_t bytes) {
  return {Call::kWrite, occurrence, std::nullopt, bytes};
}

const std::string kSource = "C:\\WORK\\A.OPL";
const std::string kDestination = "C:\\WORK\\OUT.TXT";

class FileAccessTest : public testing::Test {
 protected:
  FileAccessTest() { fake.AddFile(kSource, "source bytes"); }

  // Opens the source the way the conversion does.
  SourceFile& Source(const std::string& name = "a.opl") {
    files.ProbeSource(N(name));
    return files.OpenSource(N(name));
  }

  FakePlatform fake;
  FileAccess files{fake};
};

// --- Opening: the refusal and creation tables --------------------------------

struct RefusalCase {
  const char* row;
  Refusal refusal;
  ErrorCode probe, source, destination;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter, so a
// failing case is reported by its row instead of as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.row; }

// The fixture already derives from testing::Test, so the parameter is mixed in with
// WithParamInterface; TestWithParam would bring in a second Test base.
class OpenRefusalTest : public FileAccessTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(OpenRefusalTest, EachRoleMapsTheRefusalOfItsOpen) {
  const RefusalCase& c = GetParam();
  fake.faults = {Fails(Call::kOpen, 1, c.refusal)};
  EXPECT_EQ(Raised([&] { files.ProbeSource(N("a.opl")); }), c.probe);

  FakePlatform second;
  second.AddFile(kSource, "");
  second.faults = {Fails(Call::kOpen, 1, c.refusal)};
  FileAccess sourceFiles(second);
  EXPECT_EQ(Raised([&] { sourceFiles.OpenSource(N("a.opl")); }), c.source);

  FakePlatform third;
  third.AddFile(kDestination, "old");
  // Its open for reading and writing refused, the second open only looks
  // for a program to keep; the third is the one for writing.
  third.faults = {Fails(Call::kOpen, 1, {DosError::kInvalidAccess}), Fails(Call::kOpen, 3, c.refusal)};
  FileAccess destinationFiles(third);
  EXPECT_EQ(Raised([&] { destinationFiles.OpenDestination(N("out.txt")); }), c.destination);
  EXPECT_EQ(third.FileBytes(kDestination), "old");

  // A failed open leaves nothing open behind it.
  for (FakePlatform* platform : {&fake, &second, &third}) EXPECT_EQ(platform->OpenHandles(), 0U);
  EXPECT_EQ(fake.CallCount(Call::kCreate) + second.CallCount(Call::kCreate) + third.CallCount(Call::kCreate), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpenRefusalTest,
    testing::Values(RefusalCase{"path not found", {DosError::kPathNotFound}, 76, 76, 76},
                    RefusalCase{"sharing violation", Denied(ExtendedReason::kSharingViolation), 70, 70, 70},
                    RefusalCase{"lock violation", Denied(ExtendedReason::kLockViolation), 70, 70, 70},
                    RefusalCase{"access denied", Denied(ExtendedReason::kAccessDenied), 75, 75, 75},
                    RefusalCase{"access denied, no reason", Denied(ExtendedReason::kNone), 75, 75, 75},
                    RefusalCase{"no free handle", {DosError::kTooManyOpenFiles}, 87, 87, 87},
                    RefusalCase{"disk full", Denied(ExtendedReason::kDiskFull), 61, 61, 61},
                    RefusalCase{"name too long", {DosError::kPathNotFound, ExtendedReason::kNameTooLong}, 64, 64, 64},
                    RefusalCase{"a folder", Denied(ExtendedReason::kIsAFolder), 86, 86, 86},
                    RefusalCase{"invalid drive", {DosError::kInvalidDrive}, 53, 75, 67},
                    RefusalCase{"invalid access code", {DosError::kInvalidAccess}, 53, 75, 67},
                    RefusalCase{"general failure", {DosError::kGeneralFailure}, 53, 75, 67}));

TEST_F(FileAccessTest, AMissingFileIsReportedByTheProbeAndCreatedByTheOtherOpens) {
  EXPECT_EQ(Raised([&] { files.ProbeSource(N("gone.opl")); }), 53);
  EXPECT_FALSE(fake.HasFile("C:\\WORK\\GONE.OPL"));
  EXPECT_EQ(fake.CallCount(Call::kCreate), 0);

  SourceFile& source = files.OpenSource(N("gone.opl"));
  EXPECT_TRUE(fake.HasFile("C:\\WORK\\GONE.OPL"));
  EXPECT_EQ(source.position, 0);
  EXPECT_FALSE(source.AtEnd());

  DestinationFile& destination = files.OpenDestination(N("New.Txt"));
  // The destination's open for reading and writing finds nothing there: no
  // program to keep, and its new file is made in its folder at once.
  EXPECT_EQ(fake.calls, (std::vector<Call>{Call::kOpen, Call::kOpen, Call::kCreate, Call::kOpen, Call::kLock,
                                           Call::kSize, Call::kOpen, Call::kOpenTargetFolder,
                                           Call::kCreateReplacement}));
  // It takes the name, in the case typed, once it is given up.
  files.CloseFile(destination);
  EXPECT_EQ(fake.StoredName("C:\\WORK\\NEW.TXT"), "C:/WORK/New.Txt");
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\NEW.TXT"), "");
}

struct CreationCase {
  const char* row;
  Call call;       // the creation, or the opening that follows it
  Refusal refusal;
  // The codes for a refusal met after the first open for the role's own use has already failed
  // with "file not found".
  ErrorCode source, destination;
};

void PrintTo(const CreationCase& c, std::ostream* out) { *out << c.row; }

class CreationRefusalTest : public testing::TestWithParam<CreationCase> {};

TEST_P(CreationRefusalTest, SourceAndDestinationMapARefusedCreationOrSecondOpen) {
  const CreationCase& c = GetParam();
  for (const bool destination : {false, true}) {
    // A missing destination is made as a new file in its folder, which no
    // second open follows.
    if (destination && c.call != Call::kCreate) continue;
    // The source's first open finds nothing: the creation follows it at
    // once, and the open after it is the second.
    const int occurrence = c.call == Call::kCreate ? 1 : 2;
    FakePlatform fake;
    fake.faults = {Fails(destination ? Call::kCreateReplacement : c.call, occurrence, c.refusal)};
    FileAccess files(fake);
    const ErrorCode code = Raised([&] {
      if (destination) {
        files.OpenDestination(N("new.txt"));
      } else {
        files.OpenSource(N("new.opl"));
      }
    });
    EXPECT_EQ(code, destination ? c.destination : c.source) << (destination ? "destination" : "source");
    EXPECT_EQ(fake.OpenHandles(), 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CreationRefusalTest,
    testing::Values(
        CreationCase{"create: no directory entry", Call::kCreate, Denied(ExtendedReason::kNoDirectoryEntry), 67, 67},
        CreationCase{"create: no extended reason", Call::kCreate, Denied(ExtendedReason::kNone), 67, 67},
        CreationCase{"create: access denied", Call::kCreate, Denied(ExtendedReason::kAccessDenied), 75, 75},
        CreationCase{"create: sharing", Call::kCreate, Denied(ExtendedReason::kSharingViolation), 75, 75},
        CreationCase{"create: file not found", Call::kCreate, {DosError::kFileNotFound}, 53, 53},
        CreationCase{"create: path not found", Call::kCreate, {DosError::kPathNotFound}, 75, 67},
        CreationCase{"create: no free handle", Call::kCreate, {DosError::kTooManyOpenFiles}, 87, 87},
        CreationCase{"create: disk full", Call::kCreate, Denied(ExtendedReason::kDiskFull), 61, 61},
        CreationCase{"create: name too long", Call::kCreate, {DosError::kPathNotFound, ExtendedReason::kNameTooLong},
                     64, 64},
        CreationCase{"reopen: file not found", Call::kOpen, {DosError::kFileNotFound}, 53, 53},
        CreationCase{"reopen: path not found", Call::kOpen, {DosError::kPathNotFound}, 75, 67},
        CreationCase{"reopen: sharing", Call::kOpen, Denied(ExtendedReason::kSharingViolation), 70, 70},
        CreationCase{"reopen: lock", Call::kOpen, Denied(ExtendedReason::kLockViolation), 70, 70},
        CreationCase{"reopen: access denied", Call::kOpen, Denied(ExtendedReason::kAccessDenied), 75, 75},
        CreationCase{"reopen: no free handle", Call::kOpen, {DosError::kTooManyOpenFiles}, 87, 87}));

TEST_F(FileAccessTest, ADirectoryThatIsMissingOrNotADirectoryIsAPathNotFound) {
  // The missing directory is told apart from a missing file: the probe gives 76 here, where a
  // missing name in an existing directory gives 53.
  EXPECT_EQ(Raised([&] { files.ProbeSource(N("nodir\\a.opl")); }), 76);
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("nodir\\out.txt")); }), 76);
  EXPECT_EQ(fake.CallCount(Call::kCreate), 0);
  // A directory does not open as a file.
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("c:\\work")); }), 75);
}

TEST_F(FileAccessTest, BadNamesAndWildcardsAreRefusedBeforeTheDiskIsTouched) {
  // Long names and the bytes only DOS refused are names now; what no host
  // takes still is not.
  for (const char* name : {"*.txt", "out.?", "a\tb", "sub\\a\x1f"}) {
    // Both roles must refuse the name with 64 before an open is tried; the empty call log below
    // covers the whole loop.
    EXPECT_EQ(Raised([&] { files.OpenDestination(N(name)); }), 64) << name;
    EXPECT_EQ(Raised([&] { files.ProbeSource(N(name)); }), 64) << name;
  }
  // The drive is refused with its own code, 68, and also without a platform call.
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("d:out.txt")); }), 68);
  EXPECT_TRUE(fake.calls.empty());
  // A wildcard in a directory does not count as one.
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("*\\out.txt")); }), 76);
}

TEST_F(FileAccessTest, ANewFileIsCreatedInTheTypedCase) {
  // Whole, as typed: a name is no longer cut to 8.3.
  files.CloseFile(files.OpenDestination(N("abcdefghij")));
  EXPECT_EQ(fake.StoredName("C:\\WORK\\ABCDEFGHIJ"), "C:/WORK/abcdefghij");
}

// --- Hardware failures ------------------------------------------------------

struct HardwareCase {
  HardwareFailure failure;
  // The code depends on what the call was made on. The two differ only for kNotReady, which is 71
  // on a disk and 24 on a device.
  ErrorCode disk, device;
};

void PrintTo(const HardwareCase& c, std::ostream* out) { *out << static_cast<int>(c.failure); }

class HardwareFailureTest : public testing::TestWithParam<HardwareCase> {};

TEST_P(HardwareFailureTest, EndsTheCallAtOnceWithItsCode) {
  const HardwareCase& c = GetParam();
  const int resets = c.failure == HardwareFailure::kWriteProtected ? 1 : 0;

  // On a disk: the open of the source, a read, a write-out, a close.
  const auto onDisk = [&](Call call, int occurrence, const std::function<void(FileAccess&)>& run) {
    FakePlatform fake;
    fake.AddFile(kSource, std::string(100, 'x'));
    fake.faults = {Fails(call, occurrence, Hardware(c.failure))};
    // A refused read of the source's window is made again for the block
    // alone; that read fails too.
    if (call == Call::kRead) fake.faults.push_back(Fails(call, occurrence + 1, Hardware(c.failure)));
    FileAccess files(fake);
    EXPECT_EQ(Raised([&] { run(files); }), c.disk);
    EXPECT_EQ(fake.diskResets, resets);
    return fake.OpenHandles();
  };
  onDisk(Call::kOpen, 1, [](FileAccess& files) { files.ProbeSource(N("a.opl")); });
  onDisk(Call::kRead, 1, [](FileAccess& files) {
    std::vector<char> block(10);
    files.OpenSource(N("a.opl")).ReadBlock(block);
  });
  onDisk(Call::kWrite, 1, [](FileAccess& files) {
    DestinationFile& destination = files.OpenDestination(N("out.txt"));
    WriteLine(destination, std::string(600, 'x'));
    files.CloseFile(destination);
  });
  // A file being closed is released before the failure is raised: a new
  // one's close is its commit.
  EXPECT_EQ(onDisk(Call::kCommitReplacement, 1,
                   [](FileAccess& files) { files.CloseFile(files.OpenDestination(N("out.txt"))); }),
            0U);

  // On a character device: a line sent to the console.
  FakePlatform fake;
  fake.faults = {Fails(Call::kWrite, 1, Hardware(c.failure))};
  FileAccess files(fake);
  EXPECT_EQ(Raised([&] {
              DestinationFile& console = files.OpenDestination(N("CONS:"));
              WriteLine(console, "x");
              files.CloseFile(console);
            }),
            c.device);
  EXPECT_EQ(fake.diskResets, resets);
}

INSTANTIATE_TEST_SUITE_P(List, HardwareFailureTest,
                         testing::Values(HardwareCase{HardwareFailure::kWriteProtected, 70, 70},
                                         HardwareCase{HardwareFailure::kUnknownUnit, 68, 68},
                                         HardwareCase{HardwareFailure::kOutOfPaper, 27, 27},
                                         HardwareCase{HardwareFailure::kWriteFault, 25, 25},
                                         HardwareCase{HardwareFailure::kNotReady, 71, 24},
                                         HardwareCase{HardwareFailure::kUnknownMedia, 72, 72},
                                         HardwareCase{HardwareFailure::kSharingViolation, 70, 70},
                                         HardwareCase{HardwareFailure::kLockViolation, 70, 70},
                                         HardwareCase{HardwareFailure::kOther, 57, 57}));

// --- The same file under a second name ---------------------------------------

TEST_F(FileAccessTest, ADestinationNamingTheSourceIsRefusedBeforeAnyPlatformCall) {
  Source();
  const std::size_t callsBefore = fake.calls.size();
  for (const char* name : {"A.OPL", "a.opl", ".\\a.opl", "..\\work\\a.opl", "sub\\..\\a.opl", "c:\\work\\a.opl",
                           "\\WORK\\A.OPL", "abc\\..\\.\\A.OpL"}) {
    // The names are resolved as text against C:\WORK, with no regard to case. Thus
    // "abc\..\.\A.OpL" matches although no directory abc was set up.
    EXPECT_EQ(Raised([&] { files.OpenDestination(N(name)); }), 55) << name;
  }
  // Counting calls proves that the refusal came before an open; a handle count alone would miss a
  // file that was opened and closed again.
  EXPECT_EQ(fake.calls.size(), callsBefore);
  EXPECT_EQ(fake.FileBytes(kSource), "source bytes");
}

TEST_F(FileAccessTest, AnotherNameOfTheOpenSourceIsClosedUnwritten) {
  fake.AddLink("C:\\WORK\\LINK.OPL", kSource);
  Source();
  // A link, and '/' where the source has '\': the paths differ, the file
  // does not.
  for (const char* name : {"link.opl", "c:/work/a.opl"}) {
    // Here the paths do not match as text, so the file has to be opened before it can be
    // recognized as the source. The handle count of 1 then shows that this second handle was
    // closed and the source's own kept.
    EXPECT_EQ(Raised([&] { files.OpenDestination(N(name)); }), 55) << name;
    EXPECT_EQ(fake.OpenHandles(), 1U) << name;
  }
  files.CloseAll();
  // Not even the empty write that cuts a destination may happen, since it would erase the source.
  EXPECT_EQ(fake.CallCount(Call::kWrite), 0);
  EXPECT_EQ(fake.FileBytes(kSource), "source bytes");
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST_F(FileAccessTest, TheProbeAndTheSourceMakeNoSameFileCheck) {
  SourceFile& source = Source();
  files.CloseFile(source);
  // Once the source is closed, its name is free for the destination.
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("a.opl")); }), 0);
}

// --- What a failure names ----------------------------------------------------

TEST_F(FileAccessTest, AFailureNamesTheWordOfTheFileWhoseHandlingFailed) {
  fake.AddFile("C:\\WORK\\RO.TXT", "keep")->readOnly = true;
  EXPECT_EQ(Named([&] { files.OpenDestination(N("nodir\\out.txt")); }), "NODIR\\OUT.TXT");
  EXPECT_EQ(Named([&] { files.OpenDestination(N("out?.txt")); }), "OUT?.TXT");
  EXPECT_EQ(Named([&] { files.OpenDestination(N("ro.txt")); }), "RO.TXT");
  EXPECT_EQ(Named([&] { files.OpenDestination(N("lpt1:fast")); }), "LPT1:FAST");
  EXPECT_EQ(Named([&] { files.ProbeSource(N("gone.opl")); }), "GONE.OPL");

  SourceFile& source = Source();
  // The destination that is the source names the source, the open file.
  EXPECT_EQ(Named([&] { files.OpenDestination(N("sub\\..\\A.OPL")); }), "A.OPL");
  // The window's read and the block's own.
  fake.faults = {Fails(Call::kRead, fake.CallCount(Call::kRead) + 1, Denied(ExtendedReason::kAccessDenied)),
                 Fails(Call::kRead, fake.CallCount(Call::kRead) + 2, Denied(ExtendedReason::kAccessDenied))};
  std::vector<char> block(4);
  EXPECT_EQ(Named([&] { source.ReadBlock(block); }), "A.OPL");

  // The destination's full disk is told bare, as DOS told it: the message
  // names no file.
  fake.diskCapacity = fake.FileBytes(kSource).size() + 1;
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  WriteLine(destination, "line");
  EXPECT_EQ(Named([&] { files.CloseFile(destination); }), "");
}

// --- Reading ----------------------------------------------------------------

TEST_F(FileAccessTest, AShortReadEndsTheSourceAndZeroesTheRestOfTheBuffer) {
  fake.AddFile(kSource, "abcdef");
  SourceFile& source = Source();
  std::vector<char> block(4, '?');
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), "abcd");
  EXPECT_FALSE(source.AtEnd());
  EXPECT_EQ(source.position, 4);

  // Nothing of the previous block survives in the tail.
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string("ef\0\0", 4));
  EXPECT_TRUE(source.AtEnd());
  EXPECT_EQ(source.position, 6);
}

TEST_F(FileAccessTest, AReadEndingExactlyAtTheEndIsNotShort) {
  fake.AddFile(kSource, "abcd");
  SourceFile& source = Source();
  std::vector<char> block(4);
  source.ReadBlock(block);
  EXPECT_FALSE(source.AtEnd());
  source.SetPosition(2);
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string("bcd\0", 4));
  EXPECT_TRUE(source.AtEnd());
}

TEST_F(FileAccessTest, AnEmptyBufferMakesNoCallAndChangesNothing) {
  fake.AddFile(kSource, "ab");
  SourceFile& source = Source();
  std::vector<char> block(4);
  source.ReadBlock(block);
  ASSERT_TRUE(source.AtEnd());
  const std::size_t callsBefore = fake.calls.size();
  std::vector<char> none;
  source.ReadBlock(none);
  EXPECT_EQ(fake.calls.size(), callsBefore);
  EXPECT_TRUE(source.AtEnd());
  EXPECT_EQ(source.position, 2);
}

TEST_F(FileAccessTest, APositionPastTheEndIsAcceptedAndReadsNothing) {
  fake.AddFile(kSource, "abcdef");
  SourceFile& source = Source();
  std::vector<char> block(4, '?');
  source.ReadBlock(block);
  source.SetPosition(100);
  EXPECT_FALSE(source.AtEnd());
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string(4, '\0'));
  EXPECT_TRUE(source.AtEnd());
}

TEST_F(FileAccessTest, SetPositionRefusesZeroAndNegativePositions) {
  SourceFile& source = Source();
  for (const std::int32_t position : {0, -1, -2147483647 - 1}) {
    EXPECT_EQ(Raised([&] { source.SetPosition(position); }), 63) << position;
  }
}

TEST_F(FileAccessTest, ARefusedReadIsAPermissionOrAccessError) {
  SourceFile& source = Source();
  std::vector<char> block(4);
  // Each refusal meets the window's read and the block's own.
  const Refusal refusals[] = {Denied(ExtendedReason::kLockViolation), Denied(ExtendedReason::kAccessDenied),
                              {DosError::kInvalidHandle}};
  for (int i = 0; i < 3; ++i) {
    fake.faults.push_back(Fails(Call::kRead, 2 * i + 1, refusals[i]));
    fake.faults.push_back(Fails(Call::kRead, 2 * i + 2, refusals[i]));
  }
  EXPECT_EQ(Raised([&] { source.ReadBlock(block); }), 70);
  EXPECT_EQ(Raised([&] { source.ReadBlock(block); }), 75);
  EXPECT_EQ(Raised([&] { source.ReadBlock(block); }), 75);
  // Refused for the window alone, the block is still read.
  fake.faults = {Fails(Call::kRead, 7, {DosError::kGeneralFailure})};
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), "sour");
}

// Claims every read in full, as a source of 2 GiB would give it.
class EndlessSource : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  Outcome<std::size_t> ReadAt(Handle, char* buffer, std::size_t count, std::int64_t) override {
    std::fill(buffer, buffer + count, 'x');
    return count;
  }
  // Longer than any position reaches.
  Outcome<std::int64_t> OpenedSize(Handle) override { return std::int64_t{1} << 40; }
};

TEST_F(FileAccessTest, APositionGrowingPast2147483647Gives63AfterTheRead) {
  EndlessSource endless(fake);
  FileAccess big(endless);
  SourceFile& source = big.OpenSource(N("a.opl"));
  source.SetPosition(2147483647 - 2);
  std::vector<char> block(3);
  source.ReadBlock(block);  // ends on the last position there is
  EXPECT_EQ(source.position, 2147483647);
  block.assign(3, '?');
  source.SetPosition(2147483647 - 1);
  EXPECT_EQ(Raised([&] { source.ReadBlock(block); }), 63);
  EXPECT_EQ(std::string(block.begin(), block.end()), "xxx");
}

// --- Writing ----------------------------------------------------------------

// A file of several names is written in place: its old contents stay until
// the first write-out, which the 513th byte of output brings, and the cut
// with it; how much of the output the platform has by then depends on how
// the write-outs are gathered.
class FirstWriteOutTest : public testing::TestWithParam<TransferSizes> {};

TEST_P(FirstWriteOutTest, The513thByteOfOutputCutsTheOldContentsOfAFileOfSeveralNames) {
  FakePlatform fake;
  FileAccess files(fake, GetParam());
  fake.AddFile(kDestination, "old contents");
  fake.AddLink("C:\\WORK\\SECOND.TXT", kDestination);
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  WriteLine(destination, std::string(510, 'a'));  // 512 bytes with its line end
  EXPECT_EQ(fake.FileBytes(kDestination), "old contents");
  EXPECT_FALSE(fake.signalsHeld) << "a signal before the cut finds the old contents";

  WriteLine(destination, "");
  const std::string output = std::string(510, 'a') + "\r\n\r\n";
  const std::string now = fake.FileBytes(kDestination);
  EXPECT_NE(now, "old contents");
  EXPECT_EQ(now, output.substr(0, now.size())) << "cut, and only the output after it";
  EXPECT_TRUE(fake.signalsHeld) << "from the cut to the close a signal waits";

  files.CloseFile(destination);
  EXPECT_FALSE(fake.signalsHeld);
  EXPECT_EQ(fake.holds, 1);
  EXPECT_EQ(fake.FileBytes(kDestination), output);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\SECOND.TXT"), output);
  EXPECT_EQ(fake.CallCount(Call::kCreateReplacement), 0);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

// A destination dropped between its cut and its close (a run whose end
// never closed it) must take its hold on the signals with it: left held,
// no later signal would end the process.
TEST(DroppedDestinationTest, LetsTheEndingSignalsGo) {
  FakePlatform fake;
  fake.AddFile(kDestination, "old contents");
  fake.AddLink("C:\\WORK\\SECOND.TXT", kDestination);
  {
    FileAccess files(fake, TransferSizes{});
    DestinationFile& destination = files.OpenDestination(N("out.txt"));
    WriteLine(destination, std::string(510, 'a'));
    WriteLine(destination, "");
    ASSERT_TRUE(fake.signalsHeld);
  }
  EXPECT_FALSE(fake.signalsHeld);
}

TEST_F(FileAccessTest, AFileOfOneNameStaysWholeUntilTheNewTextMovesOverIt) {
  fake.AddFile(kDestination, "old contents");
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  for (int i = 0; i < 100; ++i) WriteLine(destination, std::string(100, 'a'));
  EXPECT_EQ(fake.FileBytes(kDestination), "old contents");
  EXPECT_EQ(fake.FileKeys().size(), 3U) << "the source, the destination and its replacement";
  files.CloseFile(destination);
  EXPECT_EQ(fake.FileBytes(kDestination), cases::Repeat(std::string(100, 'a') + "\r\n", 100));
  EXPECT_EQ(fake.FileKeys().size(), 2U);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstWriteOutTest, testing::Values(TransferSizes{}, kDosTransfers),
                         [](const testing::TestParamInfo<TransferSizes>& info) {
                           // The test name is taken from the size of a disk write: equal to the
                           // output buffer means that each write-out is handed on by itself.
                           return info.param.diskWrite == kOutputBufferSize ? "WriteOutsOneByOne" : "Gathered";
                         });

// The rule behind the write-outs, as a whole run shows it: output goes out
// in 512-byte write-outs, each when the byte after them is stored. On a disk
// with room for a given number of bytes, a run whose last line is followed
// by a failure reports the full disk first only when a write-out came before
// that failure; else the failure comes first and the end of the run meets
// the full disk.
struct WriteOutCase {
  const char* name;
  std::size_t output;  // bytes of output before the failure, line end included
  std::size_t room;    // what the disk takes of them
  // Tells which of the two failures the run meets first, and so which message and exit status it
  // ends with.
  bool diskFullFirst;
};

void PrintTo(const WriteOutCase& c, std::ostream* out) { *out << c.name; }

class WriteOutRuleTest : public testing::TestWithParam<WriteOutCase> {};

TEST_P(WriteOutRuleTest, TheWriteOutComesWithTheByteAfterEach512) {
  const WriteOutCase& c = GetParam();
  // One line, then a paragraph longer than the 2048-byte buffer.
  const std::string source = std::string(1, '\0') + std::string(37, 'H') + "Z" + std::string(c.output - 2, 'a') +
                             "\x06" + std::string(3000, 'L') + "\x06\x01" + std::string(2048, '\0');
  // The line has output - 2 letters, so that with its line end it gives exactly the number of
  // bytes in the case. The 3000-byte paragraph after it brings the other failure.
  FakePlatform fake;
  fake.arguments = {"/B2048", "a.opl", "out.txt"};
  fake.AddFile(kSource, source);
  // The source lies on the same disk and takes its own size, so that is added to leave exactly the
  // room of the case for the output.
  fake.diskCapacity = source.size() + c.room;
  const int status = RunProgram(fake);
  // With 513 bytes of output and no room, storing byte 513 sends out the first 512 and the run
  // ends with 61. With 512 bytes nothing has gone out yet, so the long paragraph fails first and
  // the full disk is met at the end of the run.
  if (c.diskFullFirst) {
    EXPECT_EQ(fake.errors, "Disk full\r\n");
    EXPECT_EQ(status, 61);
  } else {
    // Both failures must be told, in this order, and the status is that of the first, 79.
    const std::string& message = cases::kTooLongMessage;
    EXPECT_EQ(fake.errors.substr(0, message.size()), message);
    // The minimum keeps substr within the text: if the message is shorter than expected, the test
    // fails instead of throwing. The address may be any pair of four hexadecimal digits.
    EXPECT_TRUE(std::regex_match(fake.errors.substr(std::min(message.size(), fake.errors.size())),
                                 std::regex("\r\nDisk full in line No line number in module GLEANTXT "
                                            "at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << fake.errors;
    EXPECT_EQ(status, 79);
  }
  // The one line never fits whole, so nothing of it stays.
  EXPECT_EQ(fake.FileBytes(kDestination), "");
}

// The cases come in pairs on either side of a multiple of 512. At 1025 bytes with room for 512,
// the first write-out fits and byte 1025 sends out the second, which does not; at 1024 that second
// block is still in the buffer.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, WriteOutRuleTest,
    testing::Values(WriteOutCase{"FirstBlockFull", 512, 0, false},
                    WriteOutCase{"ByteAfterTheFirstBlock", 513, 0, true},
                    WriteOutCase{"SecondBlockFull", 1024, 512, false},
                    WriteOutCase{"ByteAfterTheSecondBlock", 1025, 512, true}),
    [](const testing::TestParamInfo<WriteOutCase>& info) { return std::string(info.param.name); });

TEST_F(FileAccessTest, LinesKeepEveryByteAndAreNeverBroken) {
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  // Every byte a paragraph can hold: all but its 0x06.
  const std::string bytes("\x00\x1A\x7F\x80\xFF\r\n\x01", 8);
  const std::string longest(32767, 'L');
  WriteLine(destination, bytes);
  WriteLine(destination, longest);
  WriteLine(destination, "");
  files.CloseAll();
  EXPECT_EQ(fake.FileBytes(kDestination), bytes + "\r\n" + longest + "\r\n\r\n");
}

TEST_F(FileAccessTest, Utf8LinesAreConvertedEndedByLfAndCountWhatTheyLeaveOut) {
  DestinationFile& destination = files.OpenDestination(N("out.txt"), LineForm::kUtf8);
  // Three-byte characters across the 512-byte write-out: the buffer counts
  // the bytes written, not the bytes of the paragraph.
  const std::string euros(200, '\x80');
  std::string euroText;
  for (int i = 0; i < 200; ++i) euroText += "\u20AC";
  WriteLine(destination, "A\x10" "B\x81\x0E");
  WriteLine(destination, euros);
  WriteLine(destination, "");
  files.CloseAll();
  EXPECT_EQ(fake.FileBytes(kDestination), "A B\n" + euroText + "\n\n");
  EXPECT_EQ(destination.LeftOut(), 2U);
}

TEST_F(FileAccessTest, AnExistingLongerDestinationEndsAsExactlyTheNewOutput) {
  fake.AddFile(kDestination, std::string(5000, 'o'));
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  WriteLine(destination, "new");
  EXPECT_EQ(fake.FileBytes(kDestination), std::string(5000, 'o'));  // not shortened before the write-out
  files.CloseAll();
  EXPECT_EQ(fake.FileBytes(kDestination), "new\r\n");
}

TEST_F(FileAccessTest, ADestinationWithoutALineEndsWithLengthZero) {
  fake.AddFile(kDestination, "old contents");
  files.CloseFile(files.OpenDestination(N("out.txt")));
  EXPECT_EQ(fake.FileBytes(kDestination), "");
  // An empty replacement moved over it: nothing to write, not even a cut.
  EXPECT_EQ(fake.CallCount(Call::kWrite), 0);
}

TEST_F(FileAccessTest, AShortWriteIsDiskFullWithTheFileReleasedFirst) {
  fake.AddFile(kDestination, "old");
  fake.diskCapacity = fake.FileBytes(kSource).size() + 612;
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  WriteLine(destination, std::string(600, 'a'));
  EXPECT_EQ(Raised([&] {
              WriteLine(destination, std::string(600, 'b'));
              files.CloseFile(destination);
            }),
            61);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  // The run's end has nothing left to write or close.
  const std::size_t callsBefore = fake.calls.size();
  files.CloseAll();
  EXPECT_EQ(fake.calls.size(), callsBefore);
  // Of the write-out the disk took in part, only the end of the line it
  // finished stays.
  EXPECT_EQ(fake.FileBytes(kDestination), std::string(600, 'a') + "\r\n");
}

// Ten lines of 100 bytes (98 and the line end): the first write-out (512
// bytes) ends 12 bytes into the sixth line. The write-outs are handed on one
// by one, so that each fault meets the write-out it names; gathered writes
// are held to the same results by the differential test.
struct FailedWriteOutCase {
  const char* what;
  std::optional<FakePlatform::Fault> fault;
  // Without a value the disk has no limit. No source is added to this platform, so the whole
  // capacity is there for the destination.
  std::optional<std::size_t> diskCapacity;
  ErrorCode code;
  // Lines of 100 bytes that must remain, each of them whole.
  std::size_t linesKept;
};

void PrintTo(const FailedWriteOutCase& c, std::ostream* out) { *out << c.what; }

class FailedWriteOutTest : public testing::TestWithParam<FailedWriteOutCase> {};

// Replaced, the whole lines move over the old file; written in place (a
// file of two names), they are what is left of it after the cut.
TEST_P(FailedWriteOutTest, LeavesTheDestinationWithWholeLinesOnly) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "replaced");
    const FailedWriteOutCase& c = GetParam();
    FakePlatform fake;
    fake.AddFile(kDestination, "");
    if (inPlace) fake.AddLink("C:\\WORK\\SECOND.TXT", kDestination);
    fake.diskCapacity = c.diskCapacity;
    // The fault names the write-out; in place the cut, a Truncate, comes
    // before it.
    if (c.fault) fake.faults = {*c.fault};
    FileAccess files(fake, kDosTransfers);
    const std::string line = std::string(98, 'x') + "\r\n";
    const ErrorCode code = Raised([&] {
      DestinationFile& destination = files.OpenDestination(N("out.txt"));
      for (int i = 0; i < 10; ++i) WriteLine(destination, std::string(98, 'x'));
      files.CloseFile(destination);
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(fake.OpenHandles(), 0U);
    EXPECT_EQ(fake.FileBytes(kDestination), cases::Repeat(line, c.linesKept));
    EXPECT_EQ(fake.FileKeys().size(), inPlace ? 2U : 1U);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWriteOutTest,
    testing::Values(
        FailedWriteOutCase{"first write-out short by a byte", Accepts(1, 511), std::nullopt, 61, 5},
        FailedWriteOutCase{"first write-out ends on a line end", Accepts(1, 500), std::nullopt, 61, 5},
        FailedWriteOutCase{"first write-out takes part of the first line", Accepts(1, 99), std::nullopt, 61, 0},
        FailedWriteOutCase{"first write-out takes nothing", Accepts(1, 0), std::nullopt, 61, 0},
        FailedWriteOutCase{"final write-out takes half", Accepts(2, 244), std::nullopt, 61, 7},
        FailedWriteOutCase{"the disk fills in the final write-out", std::nullopt, 850, 61, 8},
        FailedWriteOutCase{"final write-out refused", Fails(Call::kWrite, 2, Denied(ExtendedReason::kAccessDenied)),
                           std::nullopt, 75, 5},
        FailedWriteOutCase{"final write-out meets a lock",
                           Fails(Call::kWrite, 2, Denied(ExtendedReason::kLockViolation)), std::nullopt, 70, 5},
        FailedWriteOutCase{"write fault at the final write-out",
                           Fails(Call::kWrite, 2, Hardware(HardwareFailure::kWriteFault)), std::nullopt, 25, 5},
        FailedWriteOutCase{"nothing fails", std::nullopt, std::nullopt, 0, 10}));

// The lines of a text cut back at a full disk, at every size the disk may
// take: what stays is the longest run of whole lines that fits, whether the
// source holds bytes that come out like a line end (a line feed as stored,
// a carriage return and line feed; the editor's line break in UTF-8) or
// not, and wherever the first of them falls.
struct LookalikeCase {
  const char* what;
  LineForm form;
  std::size_t lookalikeLine;  // the line that holds them; past the last: none
  const char* lookalike;
};

void PrintTo(const LookalikeCase& c, std::ostream* out) { *out << c.what; }

class FullDiskLinesTest : public testing::TestWithParam<LookalikeCase> {};

TEST_P(FullDiskLinesTest, KeepTheWholeLinesThatFit) {
  const LookalikeCase& c = GetParam();
  const bool utf8 = c.form == LineForm::kUtf8;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 40; ++i) {
    std::string line(i * 37 % 150, static_cast<char>('a' + i % 26));
    if (i == c.lookalikeLine) line.insert(line.size() / 2, c.lookalike);
    if (i % 7 == 3) line += '\r';
    lines.push_back(line);
  }
  // Each line as it comes out, its line end and all.
  std::vector<std::string> out;
  std::size_t total = 0;
  for (const std::string& line : lines) {
    std::string made;
    for (const char byte : line) {
      if (utf8) {
        made.append(Utf8FormOf(static_cast<unsigned char>(byte)).View());
      } else {
        made += byte;
      }
    }
    made.append(utf8 ? "\n" : "\r\n");
    total += made.size();
    out.push_back(made);
  }
  for (const TransferSizes& sizes : {kDosTransfers, TransferSizes{}}) {
    SCOPED_TRACE(sizes.diskWrite);
    for (std::size_t capacity = 0; capacity <= total; capacity += 5) {
      SCOPED_TRACE(capacity);
      FakePlatform fake;
      fake.AddFile(kDestination, "");
      fake.diskCapacity = capacity;
      FileAccess files(fake, sizes);
      Raised([&] {
        DestinationFile& destination = files.OpenDestination(N("out.txt"), c.form);
        for (const std::string& line : lines) WriteLine(destination, line);
        files.CloseFile(destination);
      });
      std::string kept;
      for (const std::string& made : out) {
        if (kept.size() + made.size() > capacity) break;
        kept.append(made);
      }
      ASSERT_EQ(fake.FileBytes(kDestination), kept);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskLinesTest,
    testing::Values(
        LookalikeCase{"no byte like a line end", LineForm::kAsStored, 40, ""},
        LookalikeCase{"a line feed in the first line", LineForm::kAsStored, 1, "\n"},
        LookalikeCase{"a line feed after some lines", LineForm::kAsStored, 17, "\n"},
        LookalikeCase{"a carriage return and line feed after some lines", LineForm::kAsStored, 23, "\r\n"},
        LookalikeCase{"a carriage return and line feed in a line near the end", LineForm::kAsStored, 38, "x\r\n"},
        LookalikeCase{"UTF-8, no byte that comes out as a line feed", LineForm::kUtf8, 40, ""},
        LookalikeCase{"UTF-8, a line feed, which comes out as a tab", LineForm::kUtf8, 17, "\n"},
        LookalikeCase{"UTF-8, a line break in the first line", LineForm::kUtf8, 1, "\x07"},
        LookalikeCase{"UTF-8, a line break after some lines", LineForm::kUtf8, 23, "\x07"},
        LookalikeCase{"UTF-8, a line break and characters of three bytes", LineForm::kUtf8, 30, "\x80\x07\x93"}));

TEST_F(FileAccessTest, ACutBackThatIsRefusedIsTheFailureTold) {
  fake.diskCapacity = fake.FileBytes(kSource).size() + 250;
  fake.faults = {Fails(Call::kTruncate, 1, Hardware(HardwareFailure::kWriteFault))};
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  EXPECT_EQ(Raised([&] {
              for (int i = 0; i < 10; ++i) WriteLine(destination, std::string(98, 'x'));
              files.CloseFile(destination);
            }),
            25);
  EXPECT_EQ(fake.CallCount(Call::kTruncate), 1);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST(FileAccessFaults, ARefusedWriteOrCloseIsAPermissionOrAccessError) {
  // A new destination's close is its commit; an old one's, its own.
  const auto writeOut = [](Call call, Refusal refusal) {
    FakePlatform fake;
    if (call == Call::kClose) fake.AddFile("C:/WORK/OUT.TXT", "old");
    fake.faults = {Fails(call, 1, refusal)};
    FileAccess files(fake);
    DestinationFile& destination = files.OpenDestination(N("out.txt"));
    WriteLine(destination, "x");
    const ErrorCode code = Raised([&] { files.CloseFile(destination); });
    EXPECT_EQ(fake.OpenHandles(), 0U);
    return code;
  };
  EXPECT_EQ(writeOut(Call::kWrite, Denied(ExtendedReason::kSharingViolation)), 70);
  EXPECT_EQ(writeOut(Call::kWrite, Denied(ExtendedReason::kAccessDenied)), 75);
  EXPECT_EQ(writeOut(Call::kWrite, {DosError::kGeneralFailure}), 75);
  EXPECT_EQ(writeOut(Call::kClose, Denied(ExtendedReason::kLockViolation)), 70);
  EXPECT_EQ(writeOut(Call::kClose, {DosError::kInvalidHandle}), 75);
  EXPECT_EQ(writeOut(Call::kCommitReplacement, Denied(ExtendedReason::kLockViolation)), 70);
  EXPECT_EQ(writeOut(Call::kCommitReplacement, {DosError::kInvalidHandle}), 75);
}

TEST_F(FileAccessTest, ARefusedWriteOutReleasesTheFileSoTheEndWritesNothingTwice) {
  // A refused cut of a file written in place (one of two names): the old
  // contents stay whole, with nothing written over them.
  fake.AddFile(kDestination, std::string(2000, 'o'));
  fake.AddLink("C:\\WORK\\SECOND.TXT", kDestination);
  fake.faults = {Fails(Call::kTruncate, 1, {DosError::kGeneralFailure})};
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  EXPECT_EQ(Raised([&] { WriteLine(destination, std::string(600, 'a')); }), 75);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  files.CloseAll();
  EXPECT_EQ(fake.CallCount(Call::kTruncate), 1);
  EXPECT_EQ(fake.CallCount(Call::kWrite), 0);
  EXPECT_EQ(fake.FileBytes(kDestination), std::string(2000, 'o'));

  // A refused write: of what was handed on before, the complete lines
  // stay, alone, and nothing is written after the refusal.
  FakePlatform other;
  other.faults = {Fails(Call::kWrite, 2, Denied(ExtendedReason::kLockViolation))};
  FileAccess otherFiles(other, kDosTransfers);
  DestinationFile& second = otherFiles.OpenDestination(N("out.txt"));
  WriteLine(second, std::string(500, 'a'));
  WriteLine(second, std::string(100, 'a'));
  EXPECT_EQ(Raised([&] { WriteLine(second, std::string(600, 'b')); }), 70);
  EXPECT_EQ(other.OpenHandles(), 0U);
  otherFiles.CloseAll();
  EXPECT_EQ(other.CallCount(Call::kWrite), 2);
  EXPECT_EQ(other.FileBytes(kDestination), std::string(500, 'a') + "\r\n");

  // Gathered, the refusal of the gathered write loses all of it.
  FakePlatform third;
  third.faults = {Fails(Call::kWrite, 1, Denied(ExtendedReason::kLockViolation))};
  FileAccess thirdFiles(third);
  DestinationFile& gathered = thirdFiles.OpenDestination(N("out.txt"));
  WriteLine(gathered, std::string(600, 'a'));
  WriteLine(gathered, std::string(600, 'b'));
  EXPECT_EQ(Raised([&] { thirdFiles.CloseFile(gathered); }), 70);
  EXPECT_EQ(third.OpenHandles(), 0U);
  thirdFiles.CloseAll();
  EXPECT_EQ(third.CallCount(Call::kWrite), 1);
  EXPECT_EQ(third.FileBytes(kDestination), "");
}

// A disk that keeps no locks: every lock is granted, as the platform grants
// it where the host answers that it has none.
class Lockless : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  Status Lock(Handle, LockMode) override { return {}; }
};

// The first to finish replaces the old text; the other finds the name no
// longer holding the file it was to replace, and leaves it (70).
TEST(LocklessDisk, TwoRunsOntoOneDestinationLeaveOneWholeTextOrTheOther) {
  FakePlatform fake;
  fake.AddFile(kDestination, "old text\r\n");
  Lockless disk(fake);
  FileAccess first(disk, kDosTransfers);
  FileAccess second(disk, kDosTransfers);
  DestinationFile& one = first.OpenDestination(N("out.txt"));
  DestinationFile& other = second.OpenDestination(N("out.txt"));
  for (int i = 0; i < 50; ++i) {
    WriteLine(one, std::string(40, 'a'));
    WriteLine(other, std::string(30, 'b'));
  }
  EXPECT_EQ(fake.FileBytes(kDestination), "old text\r\n");
  first.CloseAll();
  EXPECT_EQ(fake.FileBytes(kDestination), cases::Repeat(std::string(40, 'a') + "\r\n", 50));
  EXPECT_EQ(Raised([&] { second.CloseAll(); }), 70);
  EXPECT_EQ(fake.FileBytes(kDestination), cases::Repeat(std::string(40, 'a') + "\r\n", 50));
  EXPECT_EQ(fake.FileKeys().size(), 1U);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST_F(FileAccessTest, CloseAllWritesOutAndClosesEveryFileOnce) {
  SourceFile& source = Source();
  DestinationFile& destination = files.OpenDestination(N("out.txt"));
  WriteLine(destination, "line");
  files.CloseAll();
  EXPECT_EQ(fake.FileBytes(kDestination), "line\r\n");
  EXPECT_EQ(fake.OpenHandles(), 0U);
  const std::size_t callsBefore = fake.calls.size();
  files.CloseFile(source);
  files.CloseAll();
  EXPECT_EQ(fake.calls.size(), callsBefore);
}

// --- Character devices ------------------------------------------------------

TEST_F(FileAccessTest, APlainNameOfACharacterDeviceGetsItsBytesWithoutCutOr1A) {
  const auto device = fake.AddFile("C:\\DEV\\NUL", "earlier");
  device->characterDevice = true;
  DestinationFile& destination = files.OpenDestination(N("\\dev\\nul"));
  EXPECT_FALSE(destination.pendingCut);
  EXPECT_EQ(fake.CallCount(Call::kSetRaw), 1);
  WriteLine(destination, "a\x1A" "b\x1A\x1A");
  WriteLine(destination, "\x1A" "c");
  files.CloseAll();
  EXPECT_EQ(device->bytes, "earlierab\r\nc\r\n");
}

TEST_F(FileAccessTest, ASourceThatCannotBePositionedIsReadFromAWholeCopy) {
  const auto device = fake.AddFile("C:\\DEV\\TTY", "0123456789");
  device->characterDevice = true;
  SourceFile& source = Source("\\dev\\tty");
  // Read whole at the open, and opened only once: the probe's handle is the
  // one the copy reads, so a pipe's writer is never cut off between two
  // opens.
  EXPECT_EQ(device->bytes, "");
  EXPECT_EQ(fake.CallCount(Call::kOpen), 1);
  EXPECT_EQ(fake.OpenTemporaries(), 1U);
  EXPECT_EQ(fake.OpenHandles(), 1U);
  EXPECT_EQ(source.Length(), 10);
  EXPECT_FALSE(source.Changed());

  std::vector<char> block(4);
  source.SetPosition(4);
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), "3456");
  source.SetPosition(9);
  source.ReadBlock(block);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string("89\0\0", 4));
  EXPECT_TRUE(source.AtEnd());
  EXPECT_EQ(Raised([&] { source.SetPosition(0); }), 63);
  files.CloseAll();
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST(FileAccessFaults, ACopyThatFailsIsToldAndLeavesNothingOpenAtTheEnd) {
  const auto copyFails = [](std::optional<FakePlatform::Fault> fault, std::optional<std::size_t> capacity) {
    FakePlatform fake;
    fake.AddFile("C:\\DEV\\TTY", std::string(200000, 'p'))->characterDevice = true;
    fake.diskCapacity = capacity;
    if (fault) fake.faults = {*fault};
    FileAccess files(fake);
    const ErrorCode code = Raised([&] {
      files.ProbeSource(N("\\dev\\tty"));
      files.OpenSource(N("\\dev\\tty"));
    });
    files.CloseAll();
    EXPECT_EQ(fake.OpenHandles(), 0U);
    return code;
  };
  EXPECT_EQ(copyFails(Fails(Call::kCreateTemporary, 1, Denied(ExtendedReason::kAccessDenied)), std::nullopt), 75);
  EXPECT_EQ(copyFails(Fails(Call::kCreateTemporary, 1, Hardware(HardwareFailure::kNotReady)), std::nullopt), 71);
  EXPECT_EQ(copyFails(Fails(Call::kRead, 2, {DosError::kGeneralFailure}), std::nullopt), 57);
  EXPECT_EQ(copyFails(Fails(Call::kWrite, 2, Denied(ExtendedReason::kAccessDenied)), std::nullopt), 75);
  EXPECT_EQ(copyFails(Fails(Call::kClose, 1, {DosError::kGeneralFailure}), std::nullopt), 57);
  EXPECT_EQ(copyFails(std::nullopt, 100000), 61);
  EXPECT_EQ(copyFails(std::nullopt, std::nullopt), 0);
}

// Device output is gathered, yet a terminal shows each line as it ends; a
// pipe gets it in large writes, when the gathered room is full or at the
// close, and not before each read of the source.
TEST(DeviceOutput, ATerminalGetsEachLineAsItEndsAPipeInLargeWrites) {
  FakePlatform terminal;
  terminal.outputIsConsole = true;
  FileAccess onTerminal(terminal);
  DestinationFile& console = onTerminal.OpenDestination(N("CONS:"));
  WriteLine(console, "a");
  EXPECT_EQ(terminal.output, "a\r\n");
  WriteLine(console, "b");
  EXPECT_EQ(terminal.output, "a\r\nb\r\n");
  onTerminal.CloseAll();

  FakePlatform pipe;
  pipe.AddFile(kSource, std::string(100, 'x'));
  FileAccess toPipe(pipe);
  toPipe.ProbeSource(N("a.opl"));
  SourceFile& source = toPipe.OpenSource(N("a.opl"));
  DestinationFile& piped = toPipe.OpenDestination(N("CONS:"));
  WriteLine(piped, "a");
  std::vector<char> block(10);
  source.ReadBlock(block);
  EXPECT_EQ(pipe.output, "");
  toPipe.CloseAll();
  EXPECT_EQ(pipe.output, "a\r\n");
  EXPECT_EQ(pipe.CallCount(Call::kWrite), 1);
}

// Where the host lets a pipe's buffer grow to the size asked for, the text
// goes in the pipe's writes; else in the device's.
TEST(DeviceOutput, APipeThatCanGrowTakesLargerWrites) {
  const TransferSizes sizes{65536, 32768, 1UL << 20, 131072, 65536};
  for (const std::size_t limit : {0UL, (1UL << 20) - 1, 1UL << 20, 1UL << 22}) {
    FakePlatform pipe;
    pipe.pipeBufferLimit = limit;
    FileAccess files(pipe, sizes);
    DestinationFile& piped = files.OpenDestination(N("CONS:"));
    const std::string line(998, 'x');
    for (int i = 0; i < 300; ++i) WriteLine(piped, line);
    files.CloseAll();
    const bool grown = limit >= 1UL << 20;
    EXPECT_EQ(pipe.pipeBufferAsked, 1UL << 20);
    EXPECT_EQ(pipe.output, cases::Repeat(line + "\r\n", 300));
    EXPECT_EQ(pipe.CallCount(Call::kWrite), grown ? 3 : 10) << "buffer limit " << limit;
  }
  // A terminal is never asked: it gets each line as it ends.
  FakePlatform terminal;
  terminal.outputIsConsole = true;
  terminal.pipeBufferLimit = 1UL << 22;
  FileAccess onTerminal(terminal, sizes);
  WriteLine(onTerminal.OpenDestination(N("CONS:")), "a");
  onTerminal.CloseAll();
  EXPECT_EQ(terminal.pipeBufferAsked, 0U);
}

TEST_F(FileAccessTest, ADeviceThatAcceptsNothingOrRefusesIsADeviceError) {
  fake.deviceRoom[Device::kConsole] = 1;
  DestinationFile& destination = files.OpenDestination(N("cons:"));
  EXPECT_EQ(Raised([&] {
              WriteLine(destination, "ab");
              files.CloseFile(destination);
            }),
            57);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  EXPECT_EQ(fake.output, "a");

  // A refused write leaves the device to the end's close, which sends
  // nothing again.
  FakePlatform other;
  other.faults = {Fails(Call::kWrite, 1, Denied(ExtendedReason::kAccessDenied)),
                  Fails(Call::kClose, 1, Denied(ExtendedReason::kSharingViolation))};
  FileAccess otherFiles(other);
  DestinationFile& printer = otherFiles.OpenDestination(N("LPT1:"));
  EXPECT_EQ(Raised([&] {
              WriteLine(printer, "x");
              otherFiles.CloseFile(printer);
            }),
            57);
  EXPECT_EQ(Raised([&] { otherFiles.CloseFile(printer); }), 57);
  EXPECT_EQ(other.OpenHandles(), 0U);
  EXPECT_EQ(other.CallCount(Call::kWrite), 1);
  EXPECT_EQ(other.deviceOutput[Device::kLpt1], "");
}

TEST_F(FileAccessTest, ADeviceRefusingRawTransferIsADeviceErrorAndLeavesNoRecord) {
  fake.faults = {Fails(Call::kSetRaw, 1, {DosError::kGeneralFailure})};
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("CONS:")); }), 57);
  EXPECT_EQ(fake.OpenHandles(), 0U);
  fake.AddFile("C:\\DEV\\TTY", "")->characterDevice = true;
  // The console above used up the first raw request, so this one is the second. The device is
  // opened by path here, and its handle must be released as well.
  fake.faults = {Fails(Call::kSetRaw, 2, {DosError::kGeneralFailure})};
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("\\dev\\tty")); }), 57);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

struct DeviceCase {
  const char* name;
  ErrorCode probe, source, destination;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DeviceRoleTest : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceRoleTest, EachDeviceTakesOnlyItsRoles) {
  const DeviceCase& c = GetParam();
  FakePlatform fake;
  FileAccess files(fake);
  EXPECT_EQ(Raised([&] { files.ProbeSource(N(c.name)); }), c.probe);
  EXPECT_EQ(Raised([&] { files.OpenSource(N(c.name)); }), c.source);
  // Runs last because an accepted destination stays open, which gives the one handle expected
  // below.
  EXPECT_EQ(Raised([&] { files.OpenDestination(N(c.name)); }), c.destination);
  // A probe closes what it opened; the source never opens a device.
  EXPECT_EQ(fake.OpenHandles(), c.destination == 0 ? 1U : 0U);
  // A device name must never fall through to the creation of a file with that name.
  EXPECT_FALSE(fake.HasFile(std::string("C:\\WORK\\") + c.name));
}

// The probe looks at the options of a COM port and gives 64 for bad ones, while the source gives
// 54 whatever they are. A printer is refused as a probe with 54 before its option counts; as a
// destination it takes "BIN" in any case, and other options give 64.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceRoleTest,
    testing::Values(DeviceCase{"KYBD:", 0, 54, 54}, DeviceCase{"kybd:", 0, 54, 54}, DeviceCase{"SCRN:", 54, 54, 0},
                    DeviceCase{"CONS:", 54, 54, 0}, DeviceCase{"COM1:", 0, 54, 0},
                    DeviceCase{"com2:9600,n,8,1", 0, 54, 0}, DeviceCase{"COM1:,E,,2", 0, 54, 0},
                    DeviceCase{"LPT1:", 54, 54, 0}, DeviceCase{"LPT2:bin", 54, 54, 0}, DeviceCase{"Lpt3:BiN", 54, 54, 0},
                    DeviceCase{"PIPE:", 68, 68, 68}, DeviceCase{"pipe:x", 68, 68, 68},
                    // Options a port or printer does not take.
                    DeviceCase{"COM1:1234", 64, 54, 64}, DeviceCase{"COM1:9600,X", 64, 54, 64},
                    DeviceCase{"COM2:9600,N,9", 64, 54, 64}, DeviceCase{"COM1:9600,N,8,3", 64, 54, 64},
                    DeviceCase{"COM1:9600,N,8,1,1", 64, 54, 64}, DeviceCase{"LPT1:BINARY", 54, 54, 64},
                    DeviceCase{"LPT1:X", 54, 54, 64}));

TEST(DeviceNames, WithoutTheColonTheyAreFileNames) {
  // The last name has its colon, but a drive stands before it, so it is not taken for a device
  // either.
  for (const char* name : {"KYBD", "CON", "NUL", "LPT1", "CONSOLE", "A:KYBD:"}) {
    FakePlatform fake;
    FileAccess files(fake);
    EXPECT_NE(Raised([&] { files.ProbeSource(N(name)); }), 0) << name;
    EXPECT_EQ(fake.CallCount(Call::kOpenDevice), 0) << name;
  }
}

TEST(DeviceNames, AnAbsentPortOrPrinterIsUnavailable) {
  FakePlatform fake;
  // The names and options used below are well formed, so the 68 comes from the device being absent
  // and not from the way it is written.
  fake.missingDevices = {Device::kCom1, Device::kLpt2};
  FileAccess files(fake);
  EXPECT_EQ(Raised([&] { files.ProbeSource(N("COM1:")); }), 68);
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("COM1:9600")); }), 68);
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("LPT2:")); }), 68);
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST(DeviceNames, TheSerialOptionsReachThePort) {
  FakePlatform fake;
  FileAccess files(fake);
  files.OpenDestination(N("com2:2400,e,7,2"));
  // An assertion, because the lines after it read through the optional.
  ASSERT_TRUE(fake.lastSerial);
  EXPECT_EQ(fake.lastSerial->baud, 2400);
  EXPECT_EQ(fake.lastSerial->parity, 'E');
  EXPECT_EQ(fake.lastSerial->dataBits, 7);
  EXPECT_EQ(fake.lastSerial->stopBits, 2);
  // Fields left out between the commas stay without a value instead of getting a default here;
  // only the data bits are set.
  files.OpenDestination(N("COM1:,,8"));
  EXPECT_FALSE(fake.lastSerial->baud);
  EXPECT_FALSE(fake.lastSerial->parity);
  EXPECT_EQ(fake.lastSerial->dataBits, 8);
}

TEST(DeviceNames, EachDeviceEndsItsLinesItsOwnWay) {
  FakePlatform fake;
  FileAccess files(fake);
  const std::pair<const char*, Device> devices[] = {
      {"SCRN:", Device::kScreen}, {"COM1:", Device::kCom1}, {"LPT1:", Device::kLpt1}, {"LPT3:BIN", Device::kLpt3}};
  for (const auto& [name, device] : devices) {
    DestinationFile& destination = files.OpenDestination(N(name));
    WriteLine(destination, "a\x1A" "b");
    files.CloseFile(destination);
  }
  WriteLine(files.OpenDestination(N("CONS:")), "c");
  files.CloseAll();
  EXPECT_EQ(fake.deviceOutput[Device::kScreen], "ab\r");
  EXPECT_EQ(fake.deviceOutput[Device::kCom1], "ab\r");
  EXPECT_EQ(fake.deviceOutput[Device::kLpt1], "ab\r\n");
  EXPECT_EQ(fake.deviceOutput[Device::kLpt3], "ab\r\n");
  EXPECT_EQ(fake.output, "c\r\n");
  files.CloseAll();
  EXPECT_EQ(fake.OpenHandles(), 0U);
}

TEST(DeviceNames, InUtf8EveryDeviceEndsItsLinesWithLf) {
  FakePlatform fake;
  FileAccess files(fake);
  const std::pair<const char*, const char*> lines[] = {{"SCRN:", "\xE9"}, {"COM1:", "\x93"}, {"CONS:", "\x10"}};
  for (const auto& [name, text] : lines) {
    DestinationFile& destination = files.OpenDestination(N(name), LineForm::kUtf8);
    WriteLine(destination, text);
    files.CloseFile(destination);
  }
  EXPECT_EQ(fake.deviceOutput[Device::kScreen], "\u00E9\n");
  EXPECT_EQ(fake.deviceOutput[Device::kCom1], "\u201C\n");
  EXPECT_EQ(fake.output, " \n");
  files.CloseAll();
}

// --- The platform version ---------------------------------------------------

TEST(PlatformVersion, BelowDos3TheSourceCannotBeOpenedButTheDestinationCan) {
  FakePlatform fake;
  fake.version = {2, 11};
  fake.AddFile(kSource, "x");
  FileAccess files(fake);
  // On a newer platform these names give various results, such as 53 for the missing file, 64 for
  // the wildcard and 68 for "PIPE:". Getting 73 for all of them, with no platform call made, shows
  // that the version is looked at first.
  for (const char* name : {"a.opl", "gone.opl", "KYBD:", "PIPE:", "*.opl"}) {
    EXPECT_EQ(Raised([&] { files.ProbeSource(N(name)); }), 73) << name;
    EXPECT_EQ(Raised([&] { files.OpenSource(N(name)); }), 73) << name;
  }
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(Raised([&] { files.OpenDestination(N("out.txt")); }), 0);
}

}  // namespace
}  // namespace gleantxt
