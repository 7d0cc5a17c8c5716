/*
 * Turns a platform refusal into the ErrorCode to raise, by the kind of call that was refused. The
 * open and creation mappings ask ReasonCode first, since a reason such as a full disk means the
 * same under either call; only when it gives nothing do the DOS error, the role and the sharing
 * test decide. Nothing here keeps state or raises.
 */
#include "files/RefusalCodes.h"

namespace gleantxt {

bool IsSharingRefusal(const Refusal& refusal) {
  return refusal.extended == ExtendedReason::kSharingViolation ||
         refusal.extended == ExtendedReason::kLockViolation;
}

std::optional<ErrorCode> ReasonCode(const Refusal& refusal) {
  switch (refusal.extended) {
    case ExtendedReason::kDiskFull:
      return code::kDiskFull;
    case ExtendedReason::kNameTooLong:
      return code::kBadFileName;
    case ExtendedReason::kNotAFolder:
      return code::kNotAFolder;
    case ExtendedReason::kIsAFolder:
      return code::kIsAFolder;
    case ExtendedReason::kSymbolicLink:
      return code::kLinkInTarget;
    case ExtendedReason::kNotAFile:
      return code::kNotAPlainFile;
    // A file another put where the run's was is another's, as a lock is.
    case ExtendedReason::kOtherFile:
      return code::kPermissionDenied;
    default:
      break;
  }
  // Told by the DOS error, not the extended reason, so it is reached only when no case above
  // matched.
  if (refusal.error == DosError::kTooManyOpenFiles) return code::kTooManyOpenFiles;
  return std::nullopt;
}

ErrorCode HardwareCode(HardwareFailure failure, bool characterDevice) {
  switch (failure) {
    case HardwareFailure::kWriteProtected:
    case HardwareFailure::kSharingViolation:
    case HardwareFailure::kLockViolation:
      return code::kPermissionDenied;
    case HardwareFailure::kUnknownUnit:
      return code::kDeviceUnavailable;
    case HardwareFailure::kOutOfPaper:
      return code::kOutOfPaper;
    case HardwareFailure::kWriteFault:
      return code::kDeviceFault;
    case HardwareFailure::kNotReady:
      // The one failure whose code depends on the device: a printer times out, a drive is not
      // ready.
      return characterDevice ? code::kDeviceTimeout : code::kDiskNotReady;
    case HardwareFailure::kUnknownMedia:
      return code::kDiskMediaError;
    case HardwareFailure::kNone:
    case HardwareFailure::kOther:
      break;
  }
  return code::kDeviceError;
}

ErrorCode OpenCode(Role role, const Refusal& refusal, bool afterCreation) {
  if (const std::optional<ErrorCode> reason = ReasonCode(refusal)) return *reason;
  if (refusal.error == DosError::kFileNotFound) return code::kFileNotFound;
  // After a creation a missing path falls through to the role: a destination then gets
  // kTooManyFiles, not kPathNotFound.
  if (refusal.error == DosError::kPathNotFound && !afterCreation) return code::kPathNotFound;
  if (refusal.error == DosError::kAccessDenied) {
    // ReasonCode gives nothing for a lock or sharing violation, so it is still to be told apart
    // here.
    return IsSharingRefusal(refusal) ? code::kPermissionDenied : code::kAccessError;
  }
  switch (role) {
    case Role::kProbe:
      return code::kFileNotFound;
    case Role::kSource:
      return code::kAccessError;
    case Role::kDestination:
      break;
  }
  return code::kTooManyFiles;
}

ErrorCode CreationCode(Role role, const Refusal& refusal) {
  if (const std::optional<ErrorCode> reason = ReasonCode(refusal)) return *reason;
  if (refusal.error == DosError::kAccessDenied) {
    // An access refusal without an extended reason counts as a directory with no free entry; any
    // other reason left here is an access error.
    const bool noEntry = refusal.extended == ExtendedReason::kNoDirectoryEntry ||
                         refusal.extended == ExtendedReason::kNone;
    return noEntry ? code::kTooManyFiles : code::kAccessError;
  }
  if (refusal.error == DosError::kFileNotFound) return code::kFileNotFound;
  return role == Role::kSource ? code::kAccessError : code::kTooManyFiles;
}

ErrorCode TransferCode(const Refusal& refusal, bool characterDevice) {
  // Must stay ahead of ReasonCode: on a character device even kDiskFull becomes kDeviceError.
  if (characterDevice) return code::kDeviceError;
  if (const std::optional<ErrorCode> reason = ReasonCode(refusal)) return *reason;
  return IsSharingRefusal(refusal) ? code::kPermissionDenied : code::kAccessError;
}

}  // namespace gleantxt
