// The target-folder form on the in-memory platform, where a platform call
// can be refused at will: whatever fails, an old destination stays as it
// was, no replacement is left behind, the other files go on, and the status
// is the first failure's.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/FolderWalk.h"
#include "driver/BackupRun.h"
#include "driver/Program.h"
#include "errors/ErrorCode.h"
#include "support/FakePlatform.h"
#include "support/PlatformWrapper.h"
#include "support/ProgramFiles.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

const std::string kOld = "old text\n";
const std::string kFirst = programs::Program({"PROC first:", "ENDP"});
const std::string kSecond = programs::Program({"PROC second:", "ENDP"});

struct FaultCase {
  const char* name;
  std::function<void(FakePlatform&)> arrange;
  int status;
  std::string errors;
  // What OUT\PSION\A.txt holds at the end; B's text is written whenever A's
  // failure leaves room for it.
  std::string a;
  bool bWritten;
};

// A case shows as its name where a test reports it.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class BackupRunTest : public testing::TestWithParam<FaultCase> {};

TEST_P(BackupRunTest, KeepsTheOldDestinationAndGoesOn) {
  const FaultCase& c = GetParam();
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\PSION\\A", kFirst);
  fake.AddFile("C:\\WORK\\PSION\\B", kSecond);
  fake.AddFile("C:\\WORK\\OUT\\PSION\\A.txt", kOld);
  // One conversion at a time: the in-memory platform serves one thread.
  fake.arguments = {"-j", "1", "-t", "OUT", "PSION"};
  c.arrange(fake);
  EXPECT_EQ(RunProgram(fake), c.status);
  EXPECT_EQ(fake.errors, c.errors);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\A.txt"), c.a);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\B.txt"), c.bWritten ? "PROC second:\nENDP\n" : "");
  for (const std::string& key : fake.FileKeys()) EXPECT_EQ(key.find(".GLEANTXT-"), std::string::npos) << key;
  EXPECT_EQ(fake.OpenHandles(), 0u);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\PSION\\A"), kFirst);
}

const Refusal kSharing{DosError::kAccessDenied, ExtendedReason::kSharingViolation};
const Refusal kDenied{DosError::kAccessDenied, ExtendedReason::kAccessDenied};

INSTANTIATE_TEST_SUITE_P(
    Faults, BackupRunTest,
    testing::Values(
        FaultCase{"NoFault", [](FakePlatform&) {}, 0, "", "PROC first:\nENDP\n", true},
        FaultCase{"RenameRefused",
                  [](FakePlatform& fake) { fake.faults.push_back({Call::kCommitReplacement, 1, kSharing, {}}); }, 70,
                  "Error 70 - File in use or write-protected - OUT/PSION/A.txt\n", kOld, true},
        FaultCase{"ReplacementRefused",
                  [](FakePlatform& fake) { fake.faults.push_back({Call::kCreateReplacement, 1, kDenied, {}}); }, 75,
                  "Error 75 - Access denied - OUT/PSION/A.txt\n", kOld, true},
        // Alone, with no file to spare even once the folders it holds are
        // given back, there is no one to wait for.
        FaultCase{"NoFileForTheRename",
                  [](FakePlatform& fake) {
                    fake.faults.push_back({Call::kCommitReplacement, 1, Refusal{DosError::kTooManyOpenFiles}, {}});
                    fake.faults.push_back({Call::kCommitReplacement, 2, Refusal{DosError::kTooManyOpenFiles}, {}});
                  },
                  87, "Too many open files - OUT/PSION/A.txt\n", kOld, true},
        // The file it lacked was the folder's, given back.
        FaultCase{"NoFileForTheRenameUntilTheFoldersAreGivenBack",
                  [](FakePlatform& fake) {
                    fake.faults.push_back({Call::kCommitReplacement, 1, Refusal{DosError::kTooManyOpenFiles}, {}});
                  },
                  0, "", "PROC first:\nENDP\n", true},
        FaultCase{"DiskFullAtTheRename",
                  [](FakePlatform& fake) {
                    fake.faults.push_back({Call::kCommitReplacement, 1,
                                           Refusal{DosError::kAccessDenied, ExtendedReason::kDiskFull}, {}});
                  },
                  61, "Disk full - OUT/PSION/A.txt\n", kOld, true},
        FaultCase{"WriteTakenInPart",
                  [](FakePlatform& fake) { fake.faults.push_back({Call::kWrite, 1, std::nullopt, 3}); }, 61,
                  "Disk full - OUT/PSION/A.txt\n", kOld, true},
        FaultCase{"DiskFull", [](FakePlatform& fake) { fake.diskCapacity = kFirst.size() + kSecond.size() + 12; }, 61,
                  "Disk full - OUT/PSION/A.txt\nDisk full - OUT/PSION/B.txt\n", kOld, false},
        FaultCase{"SourceUnreadable",
                  [](FakePlatform& fake) {
                    // A is read whole at its first read.
                    fake.faults.push_back({Call::kRead, 1, Refusal{DosError::kGeneralFailure, ExtendedReason::kNone,
                                                                   HardwareFailure::kUnknownMedia},
                                           {}});
                  },
                  72, "Error 72 - Disk-media error - PSION/A\n", kOld, true},
        FaultCase{"DestinationIsAProgram",
                  [](FakePlatform& fake) { fake.AddFile("C:\\WORK\\OUT\\PSION\\A.txt", kSecond); }, 58,
                  "File already exists - OUT/PSION/A.txt\n", kSecond, true},
        FaultCase{"DestinationIsASource",
                  [](FakePlatform& fake) {
                    fake.arguments = {"-j", "1", "-t", "PSION", "PSION/A", "PSION/B.txt"};
                    fake.AddFile("C:\\WORK\\PSION\\B.txt", kSecond);
                    fake.AddLink("C:\\WORK\\PSION\\A.txt", "C:\\WORK\\PSION\\B.txt");
                  },
                  55, "File already open - PSION/B.txt\n", kOld, false},
        FaultCase{"OnlyTheCaseDiffers",
                  [](FakePlatform& fake) {
                    fake.AddFile("C:\\WORK\\OUT\\PSION\\a.TXT", kOld);
                  },
                  58, "File already exists - OUT/PSION/a.TXT\n", kOld, true},
        FaultCase{"FolderCannotBeListed",
                  [](FakePlatform& fake) {
                    // Refused every time: when the files are counted, and walked.
                    fake.faults.push_back({Call::kListFolder, 1, kDenied, {}});
                    fake.faults.push_back({Call::kListFolder, 2, kDenied, {}});
                  },
                  75,
                  "Error 75 - Access denied - PSION\nNo program found\n", kOld, false},
        // The calls that reach the tree from DIR, one name at a time.
        FaultCase{"TargetLockedByAnotherRun",
                  [](FakePlatform& fake) {
                    fake.faults.push_back({Call::kOpenTargetFolder, 1,
                                           Refusal{DosError::kAccessDenied, ExtendedReason::kLockViolation}, {}});
                  },
                  70, "Error 70 - File in use or write-protected - OUT\n", kOld, false},
        FaultCase{"LinkWhereAFolderGoes",
                  [](FakePlatform& fake) {
                    fake.faults.push_back({Call::kMakeFolder, 1,
                                           Refusal{DosError::kAccessDenied, ExtendedReason::kSymbolicLink}, {}});
                  },
                  // Each text that would go there says so.
                  88, "Symbolic link, not written through - OUT/PSION\nSymbolic link, not written through - OUT/PSION\n",
                  kOld, false},
        FaultCase{"LinkPutWhereTheOldTextWas",
                  [](FakePlatform& fake) {
                    // The opens before are the sources' and their walk's.
                    fake.faults.push_back({Call::kOpen, 2,
                                           Refusal{DosError::kAccessDenied, ExtendedReason::kSymbolicLink}, {}});
                  },
                  88, "Symbolic link, not written through - OUT/PSION/A.txt\n", kOld, true},
        FaultCase{"FifoPutWhereTheOldTextWas",
                  [](FakePlatform& fake) { fake.AddFile("C:\\WORK\\OUT\\PSION\\A.txt", kOld)->characterDevice = true; },
                  89, "Not a plain file, not replaced - OUT/PSION/A.txt\n", kOld, true},
        FaultCase{"AnotherFilePutThereMeanwhile",
                  [](FakePlatform& fake) {
                    fake.faults.push_back({Call::kCommitReplacement, 1,
                                           Refusal{DosError::kAccessDenied, ExtendedReason::kOtherFile}, {}});
                  },
                  70, "Error 70 - File in use or write-protected - OUT/PSION/A.txt\n", kOld, true},
        FaultCase{"TargetIsAFile",
                  [](FakePlatform& fake) { fake.arguments = {"-j", "1", "-t", "PSION/A", "PSION"}; }, 85,
                  "Not a folder - PSION/A\n", kOld, false}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt

namespace gleantxt {
namespace {

struct WindowRun {
  int status;
  std::string errors;
  std::vector<std::pair<std::string, std::string>> texts;
};

// The run, its files taken `window` at a time.
WindowRun RunInWindows(std::size_t window) {
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\OTHER\\A", kFirst);
  fake.AddFile("C:\\WORK\\PSION\\A", kSecond);
  fake.AddFile("C:\\WORK\\PSION\\B", kSecond);
  fake.AddFile("C:\\WORK\\PSION\\C.TXT", "not a program\n");
  fake.AddFile("C:\\WORK\\PSION\\SUB\\D", kFirst);
  BackupSettings settings;
  settings.target = "OUT";
  // PSION's contents beside OTHER/A, whose text would share a name.
  settings.sources = {"PSION/.", "OTHER/A"};
  settings.verbose = true;
  settings.window = window;
  WindowRun run{RunBackup(fake, settings), fake.errors, {}};
  for (const char* name : {"C:\\WORK\\OUT\\A.txt", "C:\\WORK\\OUT\\B.txt", "C:\\WORK\\OUT\\SUB\\D.txt"}) {
    run.texts.emplace_back(name, fake.FileBytes(name));
  }
  return run;
}

TEST(BackupWindowTest, FilesTakenAFewAtATimeGiveTheSameRun) {
  const WindowRun whole = RunInWindows(1024);
  EXPECT_EQ(whole.status, 84);
  EXPECT_EQ(whole.errors,
            "OTHER/A -> OUT/A.txt\n"
            "Two sources for one destination - OTHER/A, PSION/./A\n"
            "PSION/./B -> OUT/B.txt\n"
            "Skipped - PSION/./C.TXT: not a Psion file\n"
            "PSION/./SUB/D -> OUT/SUB/D.txt\n"
            "Converted 3 programs, skipped 1 other file, 1 failed\n");
  EXPECT_EQ(whole.texts[0].second, "PROC first:\nENDP\n");
  for (const std::size_t window : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    const WindowRun run = RunInWindows(window);
    EXPECT_EQ(run.status, whole.status) << window;
    EXPECT_EQ(run.errors, whole.errors) << window;
    EXPECT_EQ(run.texts, whole.texts) << window;
  }
}

// A folder of the target tree is listed once for the windows that write
// into it one after another, not once for each: a backup of 100,000
// programs in one folder would otherwise cost the square of its files.
TEST(BackupWindowTest, ATargetFolderIsListedOnceForItsWindows) {
  FakePlatform fake;
  for (int i = 0; i < 12; ++i) fake.AddFile("C:\\WORK\\PSION\\P" + std::to_string(i), kFirst);
  fake.AddFile("C:\\WORK\\OUT\\PSION\\P3.txt", kOld);
  BackupSettings settings;
  settings.target = "OUT";
  settings.sources = {"PSION"};
  settings.window = 2;
  EXPECT_EQ(RunBackup(fake, settings), 0) << fake.errors;
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\P3.txt"), "PROC first:\nENDP\n");
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\P11.txt"), "PROC first:\nENDP\n");
  // The source folder, DIR and OUT/PSION, each once.
  EXPECT_EQ(fake.CallCount(Call::kListFolder), 3);
}

// Folders listed ahead of the walk are entered from those listings, not
// listed again, and the walk gives the files it gives without them.
TEST(BackupWalkTest, FoldersListedAheadAreEnteredFromTheirListings) {
  FakePlatform fake;
  for (const char* name : {"C:\\WORK\\PSION\\A\\ONE", "C:\\WORK\\PSION\\A\\DEEP\\TWO", "C:\\WORK\\PSION\\B\\THREE",
                           "C:\\WORK\\PSION\\C\\FOUR", "C:\\WORK\\PSION\\TOP"}) {
    fake.AddFile(name, kFirst);
  }
  const std::vector<std::string> sources = {"PSION"};
  std::vector<std::string> plain;
  for (const FoundFile& file : FindFiles(fake, sources)) plain.push_back(file.target);

  FileWalk walk(fake, sources);
  std::vector<std::string> ahead;
  std::optional<FoundFile> file = walk.Next();
  ASSERT_TRUE(file);
  ahead.push_back(file->target);
  // In A/DEEP now, its first file given: the folders still to come are
  // PSION's B and C, none of A's.
  const std::vector<std::string> next = walk.NextFolders(5);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].substr(next[0].size() - 8), "/PSION/B");
  std::vector<std::pair<std::string, std::vector<FolderEntry>>> listings;
  for (const std::string& folder : next) listings.emplace_back(folder, fake.ListFolder(folder).value());
  const int before = fake.CallCount(Call::kListFolder);
  walk.Ahead(std::move(listings));
  while ((file = walk.Next())) ahead.push_back(file->target);
  EXPECT_EQ(ahead, plain);
  EXPECT_EQ(fake.CallCount(Call::kListFolder), before);
}

// A folder the host had no file to list with is listed again in its place
// when asked, and the walk gives what it would have given; asked where no
// folder failed, the walk drops nothing.
TEST(BackupWalkTest, AFolderThatFailedToListIsListedAgainInItsPlace) {
  FakePlatform fake;
  for (const char* name : {"C:\\WORK\\PSION\\A\\ONE", "C:\\WORK\\PSION\\A\\DEEP\\TWO", "C:\\WORK\\PSION\\B\\THREE",
                           "C:\\WORK\\PSION\\TOP"}) {
    fake.AddFile(name, kFirst);
  }
  const std::vector<std::string> sources = {"PSION"};
  std::vector<std::string> plain;
  for (const FoundFile& file : FindFiles(fake, sources)) plain.push_back(file.target);
  // PSION, then A, then A/DEEP (before A's own files): the third listing
  // is refused.
  fake.faults.push_back({Call::kListFolder, fake.CallCount(Call::kListFolder) + 3,
                         Refusal{DosError::kTooManyOpenFiles}, {}});
  FileWalk walk(fake, sources);
  std::optional<FoundFile> file = walk.Next();
  ASSERT_TRUE(file && file->failure);
  EXPECT_EQ(file->failure->code, code::kTooManyOpenFiles);
  EXPECT_TRUE(walk.Again());
  std::vector<std::string> again;
  file = walk.Next();
  ASSERT_TRUE(file);
  EXPECT_FALSE(walk.Again());
  again.push_back(file->target);
  while ((file = walk.Next())) again.push_back(file->target);
  EXPECT_EQ(again, plain);
}

// Another program writes the destination that the listing of its folder
// did not have, while the text is being written.
class AppearingDestination : public PlatformWrapper {
 public:
  AppearingDestination(FakePlatform& fake) : PlatformWrapper(fake), fake_(fake) {}
  Outcome<std::size_t> Write(Handle handle, const char* bytes, std::size_t count) override {
    if (!fake_.HasFile("C:\\WORK\\OUT\\PSION\\B.txt")) fake_.AddFile("C:\\WORK\\OUT\\PSION\\B.txt", kOld);
    return PlatformWrapper::Write(handle, bytes, count);
  }

 private:
  FakePlatform& fake_;
};

TEST(BackupDestinationTest, ANewTextNeverReplacesAFileThatAppearedMeanwhile) {
  FakePlatform fake;
  AppearingDestination appearing(fake);
  fake.AddFile("C:\\WORK\\PSION\\B", kSecond);
  fake.AddDirectory("C:\\WORK\\OUT");
  fake.arguments = {"-j", "1", "-t", "OUT", "PSION"};
  EXPECT_EQ(RunProgram(appearing), 70);
  EXPECT_EQ(fake.errors, "Error 70 - File in use or write-protected - OUT/PSION/B.txt\n");
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\B.txt"), kOld);
  for (const std::string& key : fake.FileKeys()) EXPECT_EQ(key.find(".GLEANTXT-"), std::string::npos) << key;
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

// Another program adds to a source once its first piece has been read.
class GrowingSource : public PlatformWrapper {
 public:
  GrowingSource(FakePlatform& fake, std::shared_ptr<FakePlatform::FakeFile> file)
      : PlatformWrapper(fake), file_(std::move(file)) {}
  Outcome<std::size_t> Read(Handle handle, char* buffer, std::size_t count) override {
    return Grown(PlatformWrapper::Read(handle, buffer, count));
  }
  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override {
    return Grown(PlatformWrapper::ReadAt(handle, buffer, count, offset));
  }

 private:
  // The source grows right after its first read, whichever call made it.
  Outcome<std::size_t> Grown(Outcome<std::size_t> got) {
    if (++reads_ == 1) file_->bytes += "added";
    return got;
  }
  std::shared_ptr<FakePlatform::FakeFile> file_;
  int reads_ = 0;
};

// A short source is read up to the size it had when locked: what is added
// after that is found by the check of its size, and a file copied as it is
// still comes out whole.
TEST(BackupSourceTest, ASourceReadUpToItsSizeStillTellsWhatWasAdded) {
  {
    FakePlatform fake;
    GrowingSource growing(fake, fake.AddFile("C:\\WORK\\PSION\\A", kFirst));
    fake.AddFile("C:\\WORK\\OUT\\PSION\\A.txt", kOld);
    fake.arguments = {"-j", "1", "-t", "OUT", "PSION"};
    EXPECT_EQ(RunProgram(growing), 82);
    EXPECT_EQ(fake.errors, "Source changed while it was read - PSION/A\n");
    EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\A.txt"), kOld);
  }
  {
    FakePlatform fake;
    GrowingSource growing(fake, fake.AddFile("C:\\WORK\\NOTES", "plain text\n"));
    fake.arguments = {"--stdout", "NOTES"};
    EXPECT_EQ(RunProgram(growing), 0);
    EXPECT_EQ(fake.output, "plain text\nadded");
  }
}

}  // namespace
}  // namespace gleantxt
