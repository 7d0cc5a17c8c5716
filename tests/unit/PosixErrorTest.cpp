// Every errno the translator knows, at each kind of call: what a refused
// open, creation, transfer or device open tells the file layer.
#ifndef _WIN32

#include "platform/PosixError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

namespace gleantxt {
namespace {

// Compared as text, so that a failure shows both reasons.
std::string Described(const Refusal& refusal) {
  // Each of the three fields goes into the text, so a translation that has the right error but the
  // wrong extended reason or hardware failure still fails the comparison. They appear as the
  // numbers of their enumerators, which std::to_string takes only after the cast.
  return "{error " + std::to_string(static_cast<int>(refusal.error)) + ", extended " +
         std::to_string(static_cast<int>(refusal.extended)) + ", hardware " +
         std::to_string(static_cast<int>(refusal.hardware)) + "}";
}

// Both other fields are pinned to kNone, so a row built with this also checks that the translator
// adds no further detail to the error.
constexpr Refusal Plain(DosError error) { return {error, ExtendedReason::kNone, HardwareFailure::kNone}; }
// Several different causes share kAccessDenied, and only the extended reason tells them apart: a
// sharing violation and a full disk differ in nothing else here.
constexpr Refusal Denied(ExtendedReason extended) { return {DosError::kAccessDenied, extended, HardwareFailure::kNone}; }

constexpr Refusal kNotFound = Plain(DosError::kFileNotFound);
constexpr Refusal kNoPath = Plain(DosError::kPathNotFound);
constexpr Refusal kDenied = Denied(ExtendedReason::kAccessDenied);
constexpr Refusal kSharing = Denied(ExtendedReason::kSharingViolation);
// Expected for ENOSPC, EDQUOT and EFBIG alike, except that ENOSPC on a device becomes out of
// paper.
constexpr Refusal kFull = Denied(ExtendedReason::kDiskFull);
// Written out in full because it pairs an extended reason with kPathNotFound, while Denied() would
// give kAccessDenied.
constexpr Refusal kTooLong = {DosError::kPathNotFound, ExtendedReason::kNameTooLong, HardwareFailure::kNone};
constexpr Refusal kFolder = Denied(ExtendedReason::kIsAFolder);
constexpr Refusal kGeneral = Plain(DosError::kGeneralFailure);
// At a device open, ENOENT and EIO are expected to end here too, though at the other calls they
// mean a missing file and another hardware failure.
constexpr Refusal kUnknownUnit = Hardware(HardwareFailure::kUnknownUnit);
// The one constant that joins kAccessDenied to a hardware failure; the extended reason stays
// kNone.
constexpr Refusal kWriteProtected = {DosError::kAccessDenied, ExtendedReason::kNone, HardwareFailure::kWriteProtected};

// The table fills this by position, so the order of the members is the order of its columns.
struct ErrnoCase {
  int error;
  // All four have the same type, so two swapped columns would still compile and only show as
  // failing tests.
  Refusal open, create, transfer, device;
  // Every error but one means at a lock what it means at a transfer.
  std::optional<Refusal> lock = std::nullopt;
};

// GoogleTest finds this by argument lookup and prints the errno's name instead of the raw bytes of
// the case. strerrorname_np gives null for a number it doesn't know, so a row needs an errno the C
// library can name.
void PrintTo(const ErrnoCase& c, std::ostream* out) { *out << strerrorname_np(c.error); }

class TranslateErrnoTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(TranslateErrnoTest, GivesTheReasonDosWouldHaveGiven) {
  const ErrnoCase& c = GetParam();
  // These are EXPECTs, so one run reports every kind of call that went wrong for the errno. The
  // last argument of TranslateErrno is left at its default here; the test at the end passes false
  // for it.
  EXPECT_EQ(Described(TranslateErrno(c.error, PosixCall::kOpen)), Described(c.open));
  EXPECT_EQ(Described(TranslateErrno(c.error, PosixCall::kCreate)), Described(c.create));
  EXPECT_EQ(Described(TranslateErrno(c.error, PosixCall::kTransfer)), Described(c.transfer));
  EXPECT_EQ(Described(TranslateErrno(c.error, PosixCall::kDevice)), Described(c.device));
  // EAGAIN fills in lock, so a lock violation is expected where a transfer gives a general
  // failure. ENOSPC leaves it empty, so value_or falls back to its transfer column, kFull.
  EXPECT_EQ(Described(TranslateErrno(c.error, PosixCall::kLock)), Described(c.lock.value_or(c.transfer)));
}

// Test names come from the errno names and have to be unique, so each errno can have only one row;
// two macros with the same value, such as EAGAIN and EWOULDBLOCK on Linux, count as one. The
// Errors prefix also keeps these tests apart from the plain TEST below, which uses the same suite
// name without the fixture.
INSTANTIATE_TEST_SUITE_P(
    Errors, TranslateErrnoTest,
    testing::Values(
        //        errno         open             create           transfer         device
        ErrnoCase{ENOENT,       kNotFound,       kNotFound,       kNotFound,       kUnknownUnit},
        ErrnoCase{ENOTDIR,      kNoPath,         kNoPath,         kNoPath,         kNoPath},
        ErrnoCase{ENAMETOOLONG, kTooLong,        kTooLong,        kTooLong,        kTooLong},
        ErrnoCase{ELOOP,        kNoPath,         kNoPath,         kNoPath,         kNoPath},
        ErrnoCase{EACCES,       kDenied,         kDenied,         kDenied,         kDenied},
        ErrnoCase{EPERM,        kDenied,         kDenied,         kDenied,         kDenied},
        ErrnoCase{EISDIR,       kFolder,         kFolder,         kFolder,         kFolder},
        ErrnoCase{EROFS,        kWriteProtected, kWriteProtected, kWriteProtected, kWriteProtected},
        ErrnoCase{ETXTBSY,      kSharing,        kSharing,        kSharing,        kSharing},
        ErrnoCase{EBUSY,        kSharing,        kSharing,        kSharing,        kSharing},
        ErrnoCase{EMFILE,       Plain(DosError::kTooManyOpenFiles), Plain(DosError::kTooManyOpenFiles),
                                Plain(DosError::kTooManyOpenFiles), Plain(DosError::kTooManyOpenFiles)},
        ErrnoCase{ENFILE,       Plain(DosError::kTooManyOpenFiles), Plain(DosError::kTooManyOpenFiles),
                                Plain(DosError::kTooManyOpenFiles), Plain(DosError::kTooManyOpenFiles)},
        // A full disk is one at every call, but a printer's out of paper.
        ErrnoCase{ENOSPC,       kFull,           kFull,           kFull,           Hardware(HardwareFailure::kOutOfPaper)},
        ErrnoCase{EDQUOT,       kFull,           kFull,           kFull,           kFull},
        ErrnoCase{EFBIG,        kFull,           kFull,           kFull,           kFull},
        ErrnoCase{EIO,          Hardware(HardwareFailure::kOther), Hardware(HardwareFailure::kOther),
                                Hardware(HardwareFailure::kOther), kUnknownUnit},
        ErrnoCase{ENOMEDIUM,    Hardware(HardwareFailure::kNotReady), Hardware(HardwareFailure::kNotReady),
                                Hardware(HardwareFailure::kNotReady), Hardware(HardwareFailure::kNotReady)},
        ErrnoCase{EMEDIUMTYPE,  Hardware(HardwareFailure::kUnknownMedia), Hardware(HardwareFailure::kUnknownMedia),
                                Hardware(HardwareFailure::kUnknownMedia), Hardware(HardwareFailure::kUnknownMedia)},
        ErrnoCase{EAGAIN,       kGeneral,        kGeneral,        kGeneral,        kGeneral,
                                Denied(ExtendedReason::kLockViolation)},
        ErrnoCase{ENXIO,        kUnknownUnit,    kUnknownUnit,    kUnknownUnit,    kUnknownUnit},
        ErrnoCase{ENODEV,       kUnknownUnit,    kUnknownUnit,    kUnknownUnit,    kUnknownUnit},
        ErrnoCase{EBADF,        Plain(DosError::kInvalidHandle), Plain(DosError::kInvalidHandle),
                                Plain(DosError::kInvalidHandle), Plain(DosError::kInvalidHandle)},
        // A reader that has gone: the run stops quietly.
        ErrnoCase{EPIPE,        Plain(DosError::kBrokenPipe), Plain(DosError::kBrokenPipe),
                                Plain(DosError::kBrokenPipe), Plain(DosError::kBrokenPipe)},
        // Errors DOS had no word for.
        ErrnoCase{EINVAL,       kGeneral,        kGeneral,        kGeneral,        kGeneral}),
    [](const testing::TestParamInfo<ErrnoCase>& info) { return std::string(strerrorname_np(info.param.error)); });

TEST(TranslateErrnoTest, AMissingNameInAMissingDirectoryIsAMissingPath) {
  // With true left as the default, the table expects kNotFound for this same errno and call; the
  // false turns it into kNoPath.
  EXPECT_EQ(Described(TranslateErrno(ENOENT, PosixCall::kOpen, false)), Described(kNoPath));
  EXPECT_EQ(Described(TranslateErrno(ENOENT, PosixCall::kCreate, false)), Described(kNoPath));
  // A device is not affected by the flag: ENOENT stays an unknown unit, as in the table's first
  // row.
  EXPECT_EQ(Described(TranslateErrno(ENOENT, PosixCall::kDevice, false)), Described(kUnknownUnit));
}

}  // namespace
}  // namespace gleantxt

#endif
