#include "convert/FileAccess.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "convert/DeviceNames.h"
#include "convert/NormalisePath.h"
#include "convert/Utf8Text.h"

namespace gleantxt {

namespace {

bool IsSharingRefusal(const Refusal& refusal) {
  return refusal.extended == ExtendedReason::kSharingViolation ||
         refusal.extended == ExtendedReason::kLockViolation;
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
      return characterDevice ? code::kDeviceTimeout : code::kDiskNotReady;
    case HardwareFailure::kUnknownMedia:
      return code::kDiskMediaError;
    case HardwareFailure::kNone:
    case HardwareFailure::kOther:
      break;
  }
  return code::kDeviceError;
}

// The first open of a name, and the second one after a creation.
ErrorCode OpenCode(Role role, const Refusal& refusal, bool afterCreation) {
  if (refusal.error == DosError::kFileNotFound) return code::kFileNotFound;
  if (refusal.error == DosError::kPathNotFound && !afterCreation) return code::kPathNotFound;
  if (refusal.error == DosError::kAccessDenied) {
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
  if (refusal.error == DosError::kAccessDenied) {
    const bool noEntry = refusal.extended == ExtendedReason::kNoDirectoryEntry ||
                         refusal.extended == ExtendedReason::kNone;
    return noEntry ? code::kTooManyFiles : code::kAccessError;
  }
  if (refusal.error == DosError::kFileNotFound) return code::kFileNotFound;
  return role == Role::kSource ? code::kAccessError : code::kTooManyFiles;
}

// A refused read, write or close.
ErrorCode TransferCode(const Refusal& refusal, bool characterDevice) {
  if (characterDevice) return code::kDeviceError;
  return IsSharingRefusal(refusal) ? code::kPermissionDenied : code::kAccessError;
}

}  // namespace

FileAccess::FileAccess(Platform& platform) : platform_(platform), version_(platform.Version()) {}

void FileAccess::Refused(const Refusal& refusal, ErrorCode code, std::string_view word, bool characterDevice,
                         RaisePlace where) {
  if (refusal.hardware == HardwareFailure::kNone) RaiseError(code, word, where);
  if (refusal.hardware == HardwareFailure::kWriteProtected) platform_.ResetDisks();
  RaiseError(HardwareCode(refusal.hardware, characterDevice), word, where);
}

void FileAccess::ProbeSource(const FileWord& name) { CloseFile(Open(Role::kProbe, name)); }

OpenFile& FileAccess::OpenSource(const FileWord& name) { return Open(Role::kSource, name); }

OpenFile& FileAccess::OpenDestination(const FileWord& name, LineForm form) {
  OpenFile& destination = Open(Role::kDestination, name);
  destination.form = form;
  if (form == LineForm::kUtf8) destination.lineEnd = "\n";
  return destination;
}

OpenFile& FileAccess::Open(Role role, const FileWord& name) {
  const bool readOnly = role != Role::kDestination;
  if (readOnly && version_.major < 3) RaiseError(code::kNeedsDos3, name.word);
  if (FindDeviceName(name.word)) return OpenDevice(role, name);

  const NormalisedPath path = NormalisePath(name.typed, platform_);
  if (path.wildcard) RaiseError(code::kBadFileName, name.word);
  if (role == Role::kDestination) {
    for (const auto& file : open_) {
      // The message names the open file, the one that would be lost.
      if (file->kind == FileKind::kDisk && file->path == path.path) RaiseError(code::kFileAlreadyOpen, file->word);
    }
  }

  const Handle handle = OpenDiskFile(role, name, path.hostPath);
  const std::optional<FileIdentity> identity = platform_.Identity(handle);
  if (role == Role::kDestination) RefuseSecondNameOfSource(handle, identity);

  const bool character = platform_.IsCharacterDevice(handle);
  OpenFile& file = MakeRecord(role, name, handle, character ? FileKind::kCharacterDevice : FileKind::kDisk);
  file.path = path.path;
  file.identity = character ? std::nullopt : identity;
  if (character) {
    SwitchToRaw(file);
  } else {
    file.PendingCut = role == Role::kDestination;
  }
  return file;
}

void FileAccess::RefuseSecondNameOfSource(Handle handle, const std::optional<FileIdentity>& identity) {
  if (!identity) return;
  // A second name of the source (a link, '/' for '\', another case that
  // matched the same file) must not be written: the source would be lost.
  for (const auto& file : open_) {
    if (file->identity == identity) {
      platform_.Close(handle);
      RaiseError(code::kFileAlreadyOpen, file->word);
    }
  }
}

void FileAccess::SwitchToRaw(OpenFile& file) {
  const Status raw = platform_.SetRawMode(file.handle);
  if (raw.ok()) return;
  const std::string word = file.word;
  Release(file);
  Refused(raw.refusal(), code::kDeviceError, word, true);
}

Handle FileAccess::OpenDiskFile(Role role, const FileWord& name, const std::string& hostPath) {
  const Access access = role == Role::kDestination ? Access::kWrite : Access::kRead;
  const Outcome<Handle> opened = platform_.Open(hostPath, access);
  if (opened.ok()) return opened.value();
  const Refusal& refusal = opened.refusal();
  if (refusal.error != DosError::kFileNotFound || role == Role::kProbe || refusal.hardware != HardwareFailure::kNone) {
    Refused(refusal, OpenCode(role, refusal, false), name.word, false);
  }

  const Status created = platform_.Create(hostPath);
  if (!created.ok()) Refused(created.refusal(), CreationCode(role, created.refusal()), name.word, false);
  const Outcome<Handle> again = platform_.Open(hostPath, access);
  if (!again.ok()) Refused(again.refusal(), OpenCode(role, again.refusal(), true), name.word, false);
  return again.value();
}

OpenFile& FileAccess::OpenDevice(Role role, const FileWord& name) {
  const DeviceName device = *FindDeviceName(name.word);
  if (device.device == Device::kPipe) RaiseError(code::kDeviceUnavailable, name.word);

  SerialSettings serial;
  std::string_view lineEnd = "\r\n";
  switch (role) {
    case Role::kProbe:
      if (device.device != Device::kKeyboard && !IsSerial(device.device)) RaiseError(code::kIllegalRole, name.word);
      break;
    case Role::kSource:
      RaiseError(code::kIllegalRole, name.word);
    case Role::kDestination:
      if (device.device == Device::kKeyboard) RaiseError(code::kIllegalRole, name.word);
      if (device.device == Device::kScreen) lineEnd = "\r";
      break;
  }
  if (IsSerial(device.device)) {
    const std::optional<SerialSettings> settings = ReadSerialOptions(device.options);
    if (!settings) RaiseError(code::kBadFileName, name.word);
    serial = *settings;
    lineEnd = "\r";
  }
  if (IsPrinter(device.device) && !PrinterOptionsValid(device.options)) RaiseError(code::kBadFileName, name.word);

  const Access access = role == Role::kDestination ? Access::kWrite : Access::kRead;
  const Outcome<Handle> opened = platform_.OpenDevice(device.device, access, serial);
  if (!opened.ok()) {
    const Refusal& refusal = opened.refusal();
    Refused(refusal, refusal.error == DosError::kAccessDenied ? TransferCode(refusal, false) : code::kDeviceError,
            name.word, true);
  }
  OpenFile& file = MakeRecord(role, name, opened.value(), FileKind::kNamedDevice);
  file.lineEnd = lineEnd;
  SwitchToRaw(file);
  return file;
}

OpenFile& FileAccess::MakeRecord(Role role, const FileWord& name, Handle handle, FileKind kind) {
  std::unique_ptr<OpenFile> file(new (std::nothrow) OpenFile);
  if (!file) {
    platform_.Close(handle);
    RaiseError(code::kNoRecord, name.word);
  }
  file->role = role;
  file->word = name.word;
  file->handle = handle;
  file->kind = kind;
  open_.push_back(std::move(file));
  return *open_.back();
}

void FileAccess::ReadBlock(OpenFile& source, std::span<char> buffer) {
  if (buffer.empty()) return;
  // A disk file is read at the position in one call: no move of the file
  // pointer, which nothing else uses.
  const Outcome<std::size_t> read =
      source.IsCharacter() ? platform_.Read(source.handle, buffer.data(), buffer.size())
                           : platform_.ReadAt(source.handle, buffer.data(), buffer.size(), source.position);
  if (!read.ok()) {
    Refused(read.refusal(), TransferCode(read.refusal(), source.IsCharacter()), source.word, source.IsCharacter());
  }
  const std::size_t count = std::min(read.value(), buffer.size());
  // Only the bytes of this read may form lines: nothing of an earlier block
  // survives in the tail.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), '\0');
  source.EndReached = count < buffer.size();
  if (static_cast<std::int64_t>(source.position) + static_cast<std::int64_t>(count) >
      std::numeric_limits<std::int32_t>::max()) {
    RaiseError(code::kBadPosition, source.word);
  }
  source.position += static_cast<std::int32_t>(count);
}

void FileAccess::SetPosition(OpenFile& source, std::int32_t position) {
  if (position <= 0) RaiseError(code::kBadPosition, source.word);
  if (source.IsCharacter()) return;
  source.position = position - 1;
  source.EndReached = false;
}

void FileAccess::WriteLine(OpenFile& destination, std::string_view text) {
  if (destination.form == LineForm::kUtf8) {
    utf8_.clear();
    leftOut_ += AppendUtf8(text, utf8_);
    text = utf8_;
  }
  if (destination.IsCharacter()) {
    WriteToDevice(destination, text);
    WriteToDevice(destination, destination.lineEnd);
    return;
  }
  // Most lines fit in the room the buffer has left, so no byte of them can
  // meet a full buffer: one copy, and no write-out to look for.
  const std::string_view lineEnd = destination.lineEnd;
  if (text.size() + lineEnd.size() <= kOutputBufferSize - destination.fill) {
    char* at = destination.buffer.data() + destination.fill;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    for (std::size_t i = 0; i < lineEnd.size(); ++i) at[text.size() + i] = lineEnd[i];
    destination.fill += text.size() + lineEnd.size();
    return;
  }
  Store(destination, text);
  Store(destination, lineEnd);
}

void FileAccess::Store(OpenFile& destination, std::string_view bytes) {
  while (!bytes.empty()) {
    // Write out only when another byte has to be stored: 512 bytes of output
    // stay in the buffer until the 513th arrives or the file is closed.
    if (destination.fill == kOutputBufferSize) WriteOut(destination);
    const std::size_t count = std::min(bytes.size(), kOutputBufferSize - destination.fill);
    std::memcpy(destination.buffer.data() + destination.fill, bytes.data(), count);
    destination.fill += count;
    bytes.remove_prefix(count);
  }
}

void FileAccess::WriteOut(OpenFile& destination) {
  // A refused write-out releases the file at once, as a short one does. Were
  // it left open, the end of the run would write the same bytes again: after
  // a refused cut over the old contents without cutting them, after a write
  // the host took in part at a pointer that has moved.
  const auto refused = [&](const Refusal& refusal) {
    const std::string word = destination.word;
    Release(destination);
    Refused(refusal, TransferCode(refusal, false), word, false);
  };
  if (destination.PendingCut) {
    // The file was opened without being shortened, so an existing file keeps
    // its contents until the first output is ready to replace them.
    destination.PendingCut = false;
    const Outcome<std::size_t> cut = platform_.Write(destination.handle, nullptr, 0);
    if (!cut.ok()) refused(cut.refusal());
  }
  if (destination.fill == 0) return;
  const Outcome<std::size_t> written =
      platform_.Write(destination.handle, destination.buffer.data(), destination.fill);
  if (!written.ok()) refused(written.refusal());
  if (written.value() < destination.fill) {
    const std::string word = destination.word;
    Release(destination);
    RaiseError(code::kDiskFull, word);
  }
  destination.fill = 0;
}

void FileAccess::WriteToDevice(OpenFile& destination, std::string_view bytes) {
  for (char byte : bytes) {
    // A 0x1A would end the text for a DOS device; it is never sent.
    if (byte == '\x1A') continue;
    const Outcome<std::size_t> written = platform_.Write(destination.handle, &byte, 1);
    if (!written.ok()) {
      // Nobody reads the text any more (gleantxt prog.opl CONS: | head): the
      // run stops at once, and a message would only be noise.
      if (written.refusal().error == DosError::kBrokenPipe) RaiseSilently(code::kDeviceError, destination.word);
      Refused(written.refusal(), code::kDeviceError, destination.word, true);
    }
    if (written.value() < 1) {
      const std::string word = destination.word;
      Release(destination);
      RaiseError(code::kDeviceError, word);
    }
  }
}

void FileAccess::CloseFile(OpenFile& file) {
  if (!IsOpen(file)) return;
  if (file.role == Role::kDestination && !file.IsCharacter()) WriteOut(file);
  const bool character = file.IsCharacter();
  const std::string word = file.word;
  const Status closed = platform_.Close(file.handle);
  Free(file);
  if (!closed.ok()) Refused(closed.refusal(), TransferCode(closed.refusal(), character), word, character);
}

void FileAccess::CloseAll() {
  while (!open_.empty()) CloseFile(*open_.front());
}

void FileAccess::Release(OpenFile& file) {
  platform_.Close(file.handle);
  Free(file);
}

void FileAccess::Free(OpenFile& file) {
  const auto found = std::find_if(open_.begin(), open_.end(),
                                  [&file](const auto& open) { return open.get() == &file; });
  if (found != open_.end()) open_.erase(found);
}

bool FileAccess::IsOpen(const OpenFile& file) const {
  return std::any_of(open_.begin(), open_.end(), [&file](const auto& open) { return open.get() == &file; });
}

}  // namespace gleantxt
