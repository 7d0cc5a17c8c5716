// Every Win32 error the translator knows, at each kind of call: what a
// refused open, creation, transfer or device open tells the file layer.
#ifdef _WIN32

#include "platform/Win32Error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace gleantxt {
namespace {

using Reason = Refusal;

// Compared as text, so that a wrong translation shows both reasons.
std::string Describe(const Refusal& refusal) {
  // The casts turn the three parts into numbers, so a failure shows values to look up in the
  // enums. The test compares refusals through this string alone, so a part left out here would go
  // unchecked.
  return "{error " + std::to_string(static_cast<int>(refusal.error)) + ", extended " +
         std::to_string(static_cast<int>(refusal.extended)) + ", hardware " +
         std::to_string(static_cast<int>(refusal.hardware)) + "}";
}

// One row of the table, with the expected reasons held in full instead of being worked out by the
// test.
struct ErrorCase {
  // Becomes the end of the test's name, so it must be unique in the suite and hold just letters,
  // digits and underscores.
  const char* name;
  DWORD error;
  // What each kind of call gives.
  Reason open;
  // The four reasons share one type and are filled by position, so two of them swapped, here or in
  // a row, would still compile.
  Reason create;
  Reason transfer;
  // The one reason that differs from the other three in some rows: those made by NameMissing, and
  // FilenameTooLong.
  Reason device;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside ErrorCase. Without
// it a failing row would be printed as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// Sets the error alone; the extended reason and the hardware failure keep the values Refusal gives
// them when left out.
Reason Plain(DosError error) { return {error}; }
// Leaves the hardware part out, which is why the WriteProtect row, needing all three parts, spells
// its reason in full.
Reason Denied(ExtendedReason extended) { return {DosError::kAccessDenied, extended}; }

// The same reason whatever the call.
ErrorCase Always(const char* name, DWORD error, Reason reason) {
  return {name, error, reason, reason, reason, reason};
}
// A file's reason for a file, an absent unit for a device.
ErrorCase NameMissing(const char* name, DWORD error, DosError forFile) {
  // The file's error is dropped for a device: ERROR_INVALID_DRIVE gives kInvalidDrive to open,
  // create and transfer, but kUnknownUnit here.
  const Reason absent = Hardware(HardwareFailure::kUnknownUnit);
  return {name, error, Plain(forFile), Plain(forFile), Plain(forFile), absent};
}

class Win32ErrorTest : public testing::TestWithParam<ErrorCase> {};

// Runs once for each row, so one wrong translation does not hide the others.
TEST_P(Win32ErrorTest, GivesTheDosReasonForEachCall) {
  const ErrorCase& c = GetParam();
  // EXPECT rather than ASSERT, so the remaining calls are still compared after a mismatch.
  EXPECT_EQ(Describe(TranslateWin32Error(c.error, Win32Call::kOpen)), Describe(c.open));
  EXPECT_EQ(Describe(TranslateWin32Error(c.error, Win32Call::kCreate)), Describe(c.create));
  EXPECT_EQ(Describe(TranslateWin32Error(c.error, Win32Call::kTransfer)), Describe(c.transfer));
  EXPECT_EQ(Describe(TranslateWin32Error(c.error, Win32Call::kDevice)), Describe(c.device));
}

// Shares its DosError with the AccessDenied row; the extended reason alone tells the two apart.
const Reason kNoEntry = Denied(ExtendedReason::kNoDirectoryEntry);
// Expected for codes with no translation of their own. ERROR_GEN_FAILURE is not among them: its
// row expects the hardware failure kOther.
const Reason kGeneral = Plain(DosError::kGeneralFailure);
// NameMissing takes a bare DosError and cannot carry this extended reason, so FilenameTooLong
// lists its four reasons itself.
const Reason kTooLong = {DosError::kPathNotFound, ExtendedReason::kNameTooLong, HardwareFailure::kNone};

// The lambda at the end names each test after its row, as in
// Errors/Win32ErrorTest.GivesTheDosReasonForEachCall/DiskFull. A further error needs one more row
// and no new test code.
INSTANTIATE_TEST_SUITE_P(
    Errors, Win32ErrorTest,
    testing::Values(
        NameMissing("FileNotFound", ERROR_FILE_NOT_FOUND, DosError::kFileNotFound),
        NameMissing("PathNotFound", ERROR_PATH_NOT_FOUND, DosError::kPathNotFound),
        NameMissing("InvalidName", ERROR_INVALID_NAME, DosError::kPathNotFound),
        NameMissing("BadPathname", ERROR_BAD_PATHNAME, DosError::kPathNotFound),
        NameMissing("Directory", ERROR_DIRECTORY, DosError::kPathNotFound),
        ErrorCase{"FilenameTooLong", ERROR_FILENAME_EXCED_RANGE, kTooLong, kTooLong, kTooLong,
                  Hardware(HardwareFailure::kUnknownUnit)},
        NameMissing("BadNetPath", ERROR_BAD_NETPATH, DosError::kPathNotFound),
        NameMissing("BadNetName", ERROR_BAD_NET_NAME, DosError::kPathNotFound),
        NameMissing("InvalidDrive", ERROR_INVALID_DRIVE, DosError::kInvalidDrive),
        Always("TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, Plain(DosError::kTooManyOpenFiles)),
        Always("NoSystemResources", ERROR_NO_SYSTEM_RESOURCES, Plain(DosError::kTooManyOpenFiles)),
        Always("AccessDenied", ERROR_ACCESS_DENIED, Denied(ExtendedReason::kAccessDenied)),
        Always("SharingViolation", ERROR_SHARING_VIOLATION, Denied(ExtendedReason::kSharingViolation)),
        Always("LockViolation", ERROR_LOCK_VIOLATION, Denied(ExtendedReason::kLockViolation)),
        Always("CannotMake", ERROR_CANNOT_MAKE, kNoEntry),
        Always("DiskFull", ERROR_DISK_FULL, Denied(ExtendedReason::kDiskFull)),
        Always("HandleDiskFull", ERROR_HANDLE_DISK_FULL, Denied(ExtendedReason::kDiskFull)),
        Always("WriteProtect", ERROR_WRITE_PROTECT,
               {DosError::kAccessDenied, ExtendedReason::kNone, HardwareFailure::kWriteProtected}),
        Always("NotReady", ERROR_NOT_READY, Hardware(HardwareFailure::kNotReady)),
        Always("BadUnit", ERROR_BAD_UNIT, Hardware(HardwareFailure::kUnknownUnit)),
        Always("DeviceNotThere", ERROR_DEV_NOT_EXIST, Hardware(HardwareFailure::kUnknownUnit)),
        Always("NotDosDisk", ERROR_NOT_DOS_DISK, Hardware(HardwareFailure::kUnknownMedia)),
        Always("WrongDisk", ERROR_WRONG_DISK, Hardware(HardwareFailure::kUnknownMedia)),
        Always("UnrecognizedMedia", ERROR_UNRECOGNIZED_MEDIA, Hardware(HardwareFailure::kUnknownMedia)),
        Always("OutOfPaper", ERROR_OUT_OF_PAPER, Hardware(HardwareFailure::kOutOfPaper)),
        Always("WriteFault", ERROR_WRITE_FAULT, Hardware(HardwareFailure::kWriteFault)),
        Always("ReadFault", ERROR_READ_FAULT, Hardware(HardwareFailure::kOther)),
        Always("Crc", ERROR_CRC, Hardware(HardwareFailure::kOther)),
        Always("Seek", ERROR_SEEK, Hardware(HardwareFailure::kOther)),
        Always("SectorNotFound", ERROR_SECTOR_NOT_FOUND, Hardware(HardwareFailure::kOther)),
        Always("GeneralFailure", ERROR_GEN_FAILURE, Hardware(HardwareFailure::kOther)),
        Always("IoDevice", ERROR_IO_DEVICE, Hardware(HardwareFailure::kOther)),
        Always("InvalidHandle", ERROR_INVALID_HANDLE, Plain(DosError::kInvalidHandle)),
        Always("InvalidAccess", ERROR_INVALID_ACCESS, Plain(DosError::kInvalidAccess)),
        Always("BrokenPipe", ERROR_BROKEN_PIPE, Plain(DosError::kBrokenPipe)),
        Always("PipeBeingClosed", ERROR_NO_DATA, Plain(DosError::kBrokenPipe)),
        Always("PipeNotConnected", ERROR_PIPE_NOT_CONNECTED, Plain(DosError::kBrokenPipe)),
        // Anything else is a general failure, never mistaken for a known one.
        Always("NotSupported", ERROR_NOT_SUPPORTED, kGeneral),
        Always("Unknown", 0xFFFF, kGeneral)),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32
