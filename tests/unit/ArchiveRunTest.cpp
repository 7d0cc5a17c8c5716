// A zipped backup in the target-folder form on the in-memory platform,
// where a call can be refused at will: the archive is read through the
// platform's reads alone, a refused read ends it with that read's code, a
// text of an entry that fails leaves nothing behind, and every handle is
// given back.

#include <gtest/gtest.h>

#ifdef GLEANTXT_TEST_ZIPS

#include <functional>
#include <string>

#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/ProgramFiles.h"
#include "support/ZipFiles.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

const std::string kFirst = programs::Program({"PROC first:", "ENDP"});
const std::string kSecond = programs::Program({"PROC second:", "ENDP"});

struct ArchiveFault {
  const char* name;
  std::function<void(FakePlatform&)> arrange;
  int status;
  std::string errors;
  std::string a;  // OUT\PSION\B\A.txt
  std::string c;  // OUT\PSION\B\SUB\C.txt
};

// A case shows as its name where a test reports it.
void PrintTo(const ArchiveFault& c, std::ostream* out) { *out << c.name; }

class ArchiveRunTest : public testing::TestWithParam<ArchiveFault> {};

TEST_P(ArchiveRunTest, ReadsTheArchiveThroughThePlatformAndLeavesNothingHalfDone) {
  const ArchiveFault& c = GetParam();
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\PSION\\B.ZIP", zips::Zip({{"A", kFirst}, {"SUB/C", kSecond}}));
  fake.arguments = {"-j", "1", "-t", "OUT", "PSION"};
  c.arrange(fake);
  EXPECT_EQ(RunProgram(fake), c.status);
  EXPECT_EQ(fake.errors, c.errors);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\B\\A.txt"), c.a);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\OUT\\PSION\\B\\SUB\\C.txt"), c.c);
  for (const std::string& key : fake.FileKeys()) EXPECT_EQ(key.find(".GLEANTXT-"), std::string::npos) << key;
  EXPECT_EQ(fake.OpenHandles(), 0u);
}

const std::string kA = "PROC first:\nENDP\n";
const std::string kC = "PROC second:\nENDP\n";
const Refusal kMedia{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kUnknownMedia};
const Refusal kSharing{DosError::kAccessDenied, ExtendedReason::kSharingViolation};

INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveRunTest,
    testing::Values(
        ArchiveFault{"NoFault", [](FakePlatform&) {}, 0, "", kA, kC},
        // Read first when the walk's conversion finds what it is, then
        // again for its header when it is read; the third read is the
        // archive's own.
        ArchiveFault{"ArchiveReadRefused",
                     [](FakePlatform& fake) { fake.faults.push_back({Call::kRead, 3, kMedia, {}}); }, 72,
                     "Error 72 - Disk-media error - PSION/B.ZIP\nNo program found\n", "", ""},
        ArchiveFault{"EntryTextCutShort",
                     [](FakePlatform& fake) { fake.faults.push_back({Call::kWrite, 1, std::nullopt, 3}); }, 61,
                     "Disk full - OUT/PSION/B/A.txt\n", "", kC},
        ArchiveFault{"EntryTextNotMovedIntoPlace",
                     [](FakePlatform& fake) { fake.faults.push_back({Call::kCommitReplacement, 1, kSharing, {}}); }, 70,
                     "Error 70 - File in use or write-protected - OUT/PSION/B/A.txt\n", "", kC}),
    [](const testing::TestParamInfo<ArchiveFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt

#endif
