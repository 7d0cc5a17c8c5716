#include "files/HostFile.h"

#include "text/AsciiCase.h"

namespace gleantxt {

void RaiseRefusal(Platform& platform, const Refusal& refusal, ErrorCode code, std::string_view word,
                  bool characterDevice, RaisePlace where) {
  if (refusal.hardware == HardwareFailure::kNone) RaiseError(code, word, where);
  if (refusal.hardware == HardwareFailure::kWriteProtected) platform.ResetDisks();
  RaiseError(HardwareCode(refusal.hardware, characterDevice), word, where);
}

NormalisedPath DiskName(Platform& platform, const Word& name) {
  NormalisedPath path = NormalisePath(name.typed, platform, Parent::kOnTheNameWhereMissing);
  // Compared with the source's: a '..' the kernel resolves is spelt as it
  // reached it, so that one file under two names is still one path.
  if (path.path.typed.find("/../") != std::string::npos) path.path.upper = UpperCased(platform.SpelledPath(path.path.typed));
  if (path.wildcard) RaiseError(code::kBadFileName, name.upper);
  // "newf.txt/" names a folder: the host finds no such folder in a file,
  // and neither the file nor a new one is what was asked for.
  const bool trailing = !name.typed.empty() && (name.typed.back() == '/' || name.typed.back() == '\\');
  if (trailing) {
    const Outcome<EntryKind> kind = platform.KindOf(path.path.typed);
    if (!kind.ok() || (kind.value() != EntryKind::kFolder && kind.value() != EntryKind::kLinkToFolder)) {
      RaiseError(code::kPathNotFound, name.upper);
    }
  }
  return path;
}

Handle OpenDiskFile(Platform& platform, Role role, const Word& name, const std::string& hostPath, bool* created,
                    bool missing, Handle like) {
  if (created != nullptr) *created = false;
  const Access access = role == Role::kDestination ? Access::kWrite : Access::kRead;
  // A source is found as DOS found it, in any case; a destination is the
  // file of exactly the name typed, never another that differs in case.
  const Spelling spelling = role == Role::kDestination ? Spelling::kExact : Spelling::kAnyCase;
  if (!missing) {
    const Outcome<Handle> opened = platform.Open(hostPath, access, spelling);
    if (opened.ok()) return opened.value();
    const Refusal& refusal = opened.refusal();
    if (refusal.error != DosError::kFileNotFound || role == Role::kProbe ||
        refusal.hardware != HardwareFailure::kNone) {
      RaiseRefusal(platform, refusal, OpenCode(role, refusal, false), name.upper, false);
    }
  }

  const Status made = platform.Create(hostPath, spelling, like);
  if (!made.ok()) RaiseRefusal(platform, made.refusal(), CreationCode(role, made.refusal()), name.upper, false);
  const Outcome<Handle> again = platform.Open(hostPath, access, spelling);
  if (!again.ok()) RaiseRefusal(platform, again.refusal(), OpenCode(role, again.refusal(), true), name.upper, false);
  if (created != nullptr) *created = true;
  return again.value();
}

Handle OpenNamedDevice(Platform& platform, Role role, const DeviceName& device, std::string_view word) {
  if (device.device == Device::kPipe) RaiseError(code::kDeviceUnavailable, word);
  switch (role) {
    case Role::kProbe:
      if (device.device != Device::kKeyboard && device.device != Device::kStandardInput &&
          !IsSerial(device.device)) {
        RaiseError(code::kIllegalRole, word);
      }
      break;
    case Role::kSource:
      if (device.device != Device::kStandardInput) RaiseError(code::kIllegalRole, word);
      break;
    case Role::kDestination:
      if (device.device == Device::kKeyboard || device.device == Device::kStandardInput) {
        RaiseError(code::kIllegalRole, word);
      }
      break;
  }
  SerialSettings serial;
  if (IsSerial(device.device)) {
    const std::optional<SerialSettings> settings = ReadSerialOptions(device.options);
    if (!settings) RaiseError(code::kBadFileName, word);
    serial = *settings;
  }
  if (IsPrinter(device.device) && !PrinterOptionsValid(device.options)) RaiseError(code::kBadFileName, word);

  const Access access = role == Role::kDestination ? Access::kWrite : Access::kRead;
  const Outcome<Handle> opened = platform.OpenDevice(device.device, access, serial);
  if (!opened.ok()) {
    const Refusal& refusal = opened.refusal();
    RaiseRefusal(platform, refusal,
                 refusal.error == DosError::kAccessDenied ? TransferCode(refusal, false) : code::kDeviceError, word,
                 true);
  }
  return opened.value();
}

void HostFile::Take(const Word& name, Handle opened, FileKind openedKind) {
  word = name.upper;
  handle = opened;
  kind = openedKind;
  path.clear();
  identity.reset();
  open_ = true;
}

void HostFile::SwitchToRaw() {
  const Status raw = platform_.SetRawMode(handle);
  if (!raw.ok()) ReleaseRefused(raw.refusal(), code::kDeviceError, true);
}

void HostFile::TakeLock(LockMode mode) {
  const Status locked = platform_.Lock(handle, mode);
  if (!locked.ok()) ReleaseRefused(locked.refusal(), TransferCode(locked.refusal(), false), false);
}

void HostFile::Release() {
  if (!open_) return;
  open_ = false;
  // A release follows a failure, which is the one told: the file's own
  // giving up cannot add a truer one.
  static_cast<void>(GiveUpHandle());
}

void HostFile::ReleaseRefused(const Refusal& refusal, ErrorCode code, bool characterDevice) {
  Release();
  Refused(refusal, code, characterDevice);
}

void HostFile::CloseHandle() {
  if (!open_) return;
  open_ = false;
  const bool character = IsCharacter();
  const Status closed = GiveUpHandle();
  if (!closed.ok()) Refused(closed.refusal(), TransferCode(closed.refusal(), character), character);
}

}  // namespace gleantxt
