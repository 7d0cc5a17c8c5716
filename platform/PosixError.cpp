#include "platform/PosixError.h"

#include <cerrno>

namespace gleantxt {

Refusal TranslateErrno(int error, PosixCall call, bool directoryExists) {
  const bool device = call == PosixCall::kDevice;
  switch (error) {
    case ENOENT:
      if (device) return Hardware(HardwareFailure::kUnknownUnit);
      return {directoryExists ? DosError::kFileNotFound : DosError::kPathNotFound};
    // A name that cannot be followed to its last component: DOS knew only
    // the missing directory for that.
    case ENOTDIR:
    case ELOOP:
      return {DosError::kPathNotFound};
    case ENAMETOOLONG:
      return {DosError::kPathNotFound, ExtendedReason::kNameTooLong};
    case EACCES:
    case EPERM:
      return {DosError::kAccessDenied, ExtendedReason::kAccessDenied};
    case EISDIR:
      return {DosError::kAccessDenied, ExtendedReason::kIsAFolder};
    // A read-only file system is the write-protected medium of DOS, not a
    // read-only file.
    case EROFS:
      return {DosError::kAccessDenied, ExtendedReason::kNone, HardwareFailure::kWriteProtected};
    case ETXTBSY:
    case EBUSY:
      return {DosError::kAccessDenied, ExtendedReason::kSharingViolation};
    case EMFILE:
    case ENFILE:
      return {DosError::kTooManyOpenFiles};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A printer port tells of its paper running out this way.
      if (device && error == ENOSPC) return Hardware(HardwareFailure::kOutOfPaper);
      return {DosError::kAccessDenied, ExtendedReason::kDiskFull};
    // A port whose hardware is missing opens with EIO.
    case EIO:
      return Hardware(device ? HardwareFailure::kUnknownUnit : HardwareFailure::kOther);
    case ENOMEDIUM:
      return Hardware(HardwareFailure::kNotReady);
    case EMEDIUMTYPE:
      return Hardware(HardwareFailure::kUnknownMedia);
    // Elsewhere a full non-blocking channel, which the writers wait on
    // before it gets here.
    case EAGAIN:
      if (call == PosixCall::kLock) return {DosError::kAccessDenied, ExtendedReason::kLockViolation};
      return {DosError::kGeneralFailure};
    // Also a FIFO opened for writing while nobody reads it: no device there
    // to take the output.
    case ENXIO:
    case ENODEV:
      return Hardware(HardwareFailure::kUnknownUnit);
    case EBADF:
      return {DosError::kInvalidHandle};
    case EPIPE:
      return {DosError::kBrokenPipe};
    default:
      return {DosError::kGeneralFailure};
  }
}

}  // namespace gleantxt
