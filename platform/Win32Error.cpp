/*
 * Maps a Win32 error code to a Refusal through one switch that keeps no state. The kind of call
 * matters only where a name, path or drive was not accepted: there a device call gives an unknown
 * unit instead of a file, path or drive error. The other cases depend on the error alone, and a
 * code not listed ends as a general failure.
 */
#include "platform/Win32Error.h"

namespace gleantxt {

// Windows still numbers most of its file errors as DOS did.
Refusal TranslateWin32Error(DWORD error, Win32Call call) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      if (call == Win32Call::kDevice) return Hardware(HardwareFailure::kUnknownUnit);
      return {DosError::kFileNotFound};
    // Apart from the path errors below because it carries kNameTooLong, the same refusal
    // WindowsPlatform gives for a component over 255 units.
    case ERROR_FILENAME_EXCED_RANGE:
      if (call == Win32Call::kDevice) return Hardware(HardwareFailure::kUnknownUnit);
      return {DosError::kPathNotFound, ExtendedReason::kNameTooLong};
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      if (call == Win32Call::kDevice) return Hardware(HardwareFailure::kUnknownUnit);
      return {DosError::kPathNotFound};
    case ERROR_INVALID_DRIVE:
      if (call == Win32Call::kDevice) return Hardware(HardwareFailure::kUnknownUnit);
      return {DosError::kInvalidDrive};
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
      return {DosError::kTooManyOpenFiles};
    // This case and the next four share kAccessDenied, so only the extended reason tells a full
    // disk from a lock.
    case ERROR_ACCESS_DENIED:
      return {DosError::kAccessDenied, ExtendedReason::kAccessDenied};
    case ERROR_SHARING_VIOLATION:
      return {DosError::kAccessDenied, ExtendedReason::kSharingViolation};
    case ERROR_LOCK_VIOLATION:
      return {DosError::kAccessDenied, ExtendedReason::kLockViolation};
    case ERROR_CANNOT_MAKE:
      return {DosError::kAccessDenied, ExtendedReason::kNoDirectoryEntry};
    // The write loops of WindowsPlatform.cpp stop at these two codes with a short count, so they
    // arrive here from other calls, such as Truncate.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {DosError::kAccessDenied, ExtendedReason::kDiskFull};
    case ERROR_WRITE_PROTECT:
      return {DosError::kAccessDenied, ExtendedReason::kNone, HardwareFailure::kWriteProtected};
    case ERROR_NOT_READY:
      return Hardware(HardwareFailure::kNotReady);
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return Hardware(HardwareFailure::kUnknownUnit);
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return Hardware(HardwareFailure::kUnknownMedia);
    case ERROR_OUT_OF_PAPER:
      return Hardware(HardwareFailure::kOutOfPaper);
    case ERROR_WRITE_FAULT:
      return Hardware(HardwareFailure::kWriteFault);
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return Hardware(HardwareFailure::kOther);
    case ERROR_INVALID_HANDLE:
      return {DosError::kInvalidHandle};
    case ERROR_INVALID_ACCESS:
      return {DosError::kInvalidAccess};
    // Windows says the reader of a pipe has gone with ERROR_NO_DATA, Wine
    // with ERROR_PIPE_NOT_CONNECTED.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      // WindowsPlatform::Read takes ERROR_BROKEN_PIPE as the end of the data and does not ask
      // here.
      return {DosError::kBrokenPipe};
    default:
      return {DosError::kGeneralFailure};
  }
}

}  // namespace gleantxt
