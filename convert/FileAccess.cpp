#include "convert/FileAccess.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "convert/DeviceNames.h"
#include "convert/EditorFormat.h"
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

FileAccess::FileAccess(Platform& platform, const TransferSizes& sizes)
    : platform_(platform), version_(platform.Version()), sizes_(sizes) {}

void FileAccess::Refused(const Refusal& refusal, ErrorCode code, std::string_view word, bool characterDevice,
                         RaisePlace where) {
  if (refusal.hardware == HardwareFailure::kNone) RaiseError(code, word, where);
  if (refusal.hardware == HardwareFailure::kWriteProtected) platform_.ResetDisks();
  RaiseError(HardwareCode(refusal.hardware, characterDevice), word, where);
}

void FileAccess::ProbeSource(const FileWord& name) {
  OpenFile& probe = Open(Role::kProbe, name);
  // A pipe opened and closed again may lose its writer, and with it every
  // byte: the source takes this handle over instead.
  if (probe.kind == FileKind::kCharacterDevice) return;
  CloseFile(probe);
}

OpenFile& FileAccess::OpenSource(const FileWord& name) {
  OpenFile* held = nullptr;
  for (const auto& file : open_) {
    if (file->role == Role::kProbe && file->word == name.word) held = file.get();
  }
  OpenFile& source = held != nullptr ? *held : Open(Role::kSource, name);
  source.role = Role::kSource;
  if (source.kind == FileKind::kCharacterDevice) {
    CopyToTemporary(source);
  } else {
    const Outcome<std::int64_t> size = platform_.Size(source.handle);
    if (!size.ok()) ReleaseRefused(source, size.refusal(), TransferCode(size.refusal(), false), false);
    source.length = size.value();
  }
  // Without the memory for a window, each block is read on its own.
  if (sizes_.readWindow > 0) source.window.Reserve(sizes_.readWindow);
  return source;
}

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

  if (role == Role::kDestination) KeepProgram(name, path.hostPath);
  const Handle handle = OpenDiskFile(role, name, path.hostPath);
  const std::optional<FileIdentity> identity = platform_.Identity(handle);
  if (role == Role::kDestination) RefuseSecondNameOfSource(handle, identity);

  const bool character = platform_.IsCharacterDevice(handle);
  OpenFile& file = MakeRecord(role, name, handle, character ? FileKind::kCharacterDevice : FileKind::kDisk);
  file.path = path.path;
  file.identity = character ? std::nullopt : identity;
  if (character) {
    SwitchToRaw(file);
  } else if (role != Role::kProbe) {
    TakeLock(file, role == Role::kSource ? LockMode::kShared : LockMode::kExclusive);
    file.pendingCut = role == Role::kDestination;
  }
  return file;
}

void FileAccess::KeepProgram(const FileWord& name, const std::string& hostPath) {
  const Outcome<Handle> opened = platform_.Open(hostPath, Access::kRead);
  if (!opened.ok()) {
    const Refusal& refusal = opened.refusal();
    // A disk in trouble is told at once. Otherwise there is no file there,
    // or one that cannot be read (a write-only file, a printer): the opening
    // for writing decides, and tells its own refusal.
    if (refusal.hardware != HardwareFailure::kNone) {
      Refused(refusal, OpenCode(Role::kDestination, refusal, false), name.word, false);
    }
    return;
  }
  const Handle handle = opened.value();
  // Reading a terminal or a pipe would wait for input, and neither holds a
  // program.
  if (platform_.IsCharacterDevice(handle)) {
    platform_.Close(handle);
    return;
  }
  RefuseSecondNameOfSource(handle, platform_.Identity(handle));
  std::array<char, kEditorFixedSpan> start{};
  const Outcome<std::size_t> read = platform_.Read(handle, start.data(), start.size());
  const Status closed = platform_.Close(handle);
  if (!read.ok()) Refused(read.refusal(), TransferCode(read.refusal(), false), name.word, false);
  if (!closed.ok()) Refused(closed.refusal(), TransferCode(closed.refusal(), false), name.word, false);
  if (read.value() == start.size() && HasEditorHeader(start)) RaiseError(code::kFileAlreadyExists, name.word);
}

void FileAccess::TakeLock(OpenFile& file, LockMode mode) {
  const Status locked = platform_.Lock(file.handle, mode);
  if (!locked.ok()) ReleaseRefused(file, locked.refusal(), TransferCode(locked.refusal(), false), false);
}

void FileAccess::CopyToTemporary(OpenFile& source) {
  const Outcome<Handle> made = platform_.CreateTemporary();
  if (!made.ok()) Refused(made.refusal(), code::kAccessError, source.word, false);
  const Handle copy = made.value();
  // Any failure of the copy drops it; the source itself is closed at the
  // run's end like any open file.
  const auto fail = [&](const Refusal& refusal, ErrorCode code, bool characterDevice) {
    platform_.Close(copy);
    Refused(refusal, code, source.word, characterDevice);
  };
  std::vector<char> block(kCopyBlockSize);
  std::int64_t length = 0;
  for (;;) {
    const Outcome<std::size_t> read = platform_.Read(source.handle, block.data(), block.size());
    if (!read.ok()) fail(read.refusal(), TransferCode(read.refusal(), true), true);
    const std::size_t got = std::min(read.value(), block.size());
    // A write of nothing would cut the copy: only bytes are written.
    if (got > 0) {
      const Outcome<std::size_t> written = platform_.Write(copy, block.data(), got);
      if (!written.ok()) fail(written.refusal(), TransferCode(written.refusal(), false), false);
      if (written.value() < got) {
        platform_.Close(copy);
        RaiseError(code::kDiskFull, source.word);
      }
      length += static_cast<std::int64_t>(got);
    }
    if (got < block.size()) break;
  }
  const Status closed = platform_.Close(source.handle);
  source.handle = copy;
  source.kind = FileKind::kDisk;
  source.length = length;
  source.copied = true;
  if (!closed.ok()) Refused(closed.refusal(), TransferCode(closed.refusal(), true), source.word, true);
}

bool FileAccess::SourceChanged(OpenFile& source) {
  // Nobody else writes the copy.
  if (source.copied) return false;
  const Outcome<std::int64_t> size = platform_.Size(source.handle);
  if (!size.ok()) Refused(size.refusal(), TransferCode(size.refusal(), false), source.word, false);
  return size.value() != source.length;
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
  if (!raw.ok()) ReleaseRefused(file, raw.refusal(), code::kDeviceError, true);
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
  // Standard output, where the console and a screen without a terminal
  // write, may be the source file itself.
  if (role == Role::kDestination) RefuseSecondNameOfSource(opened.value(), platform_.Identity(opened.value()));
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
  if (role == Role::kDestination) {
    if (!file->gathered.Reserve(kind == FileKind::kDisk ? sizes_.diskWrite : sizes_.deviceWrite)) {
      platform_.Close(handle);
      RaiseError(code::kNoRecord, name.word);
    }
    file->terminal = kind != FileKind::kDisk && platform_.IsTerminal(handle);
  }
  open_.push_back(std::move(file));
  return *open_.back();
}

void FileAccess::ReadBlock(OpenFile& source, std::span<char> buffer) {
  if (buffer.empty()) return;
  const auto read = [&](char* into, std::size_t count) {
    HandOnBeforeSource(false);
    // A disk file is read at the position in one call: no move of the file
    // pointer, which nothing else uses. A source is always one: a pipe or a
    // device is read from its copy.
    const Outcome<std::size_t> got = platform_.ReadAt(source.handle, into, count, source.position);
    if (!got.ok()) Refused(got.refusal(), TransferCode(got.refusal(), false), source.word, false);
    return std::min(got.value(), count);
  };
  std::size_t count = 0;
  SourceWindow& window = source.window;
  if (buffer.size() <= window.Size() / 4) {
    // Small blocks overlap and follow each other closely: one read of the
    // window serves many of them.
    std::optional<std::size_t> served = window.Serve(source.position, buffer);
    if (!served) {
      HandOnBeforeSource(false);
      const Outcome<std::size_t> got = platform_.ReadAt(source.handle, window.Data(), window.Size(), source.position);
      if (got.ok()) {
        window.Filled(source.position, got.value());
        served = window.Serve(source.position, buffer);
      }
    }
    // A refused read of the window fails nothing yet: the block is read on
    // its own, and only a refusal of that read counts, so that a place the
    // medium cannot read stops the run at the block it stopped before.
    count = served ? *served : read(buffer.data(), buffer.size());
  } else {
    count = read(buffer.data(), buffer.size());
  }
  // Only the bytes of this read may form lines: nothing of an earlier block
  // survives in the tail.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), '\0');
  source.endReached = count < buffer.size();
  if (static_cast<std::int64_t>(source.position) + static_cast<std::int64_t>(count) >
      std::numeric_limits<std::int32_t>::max()) {
    RaiseError(code::kBadPosition, source.word);
  }
  source.position += static_cast<std::int32_t>(count);
}

void FileAccess::SetPosition(OpenFile& source, std::int32_t position) {
  if (position <= 0) RaiseError(code::kBadPosition, source.word);
  source.position = position - 1;
  source.endReached = false;
}

void FileAccess::WriteAnyLine(OpenFile& destination, std::string_view text) {
  if (destination.form == LineForm::kUtf8) {
    utf8_.clear();
    leftOut_ += AppendUtf8(text, utf8_);
    text = utf8_;
  }
  if (StoreInRoom(destination, text)) return;
  if (destination.IsCharacter()) {
    WriteToDevice(destination, text);
    WriteToDevice(destination, destination.lineEnd);
    // A terminal shows whole lines at once.
    if (destination.terminal) HandOn(destination);
    return;
  }
  Store(destination, text);
  Store(destination, destination.lineEnd);
  // Every line end is noted where it falls in the output, so that a failed
  // write can cut the file back to whole lines (GiveUpWriteOut).
  destination.lines.LineEnded(destination.OutputSoFar());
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
  // A failed write-out releases the file at once. Were it left open, the end
  // of the run would write the same bytes again: after a refused cut over the
  // old contents without cutting them, after a write the host took in part at
  // a pointer that has moved.
  if (destination.pendingCut) {
    // The file was opened without being shortened, so an existing file keeps
    // its contents until the first output is ready to replace them.
    destination.pendingCut = false;
    const Outcome<std::size_t> cut = platform_.Write(destination.handle, nullptr, 0);
    if (!cut.ok()) ReleaseRefused(destination, cut.refusal(), TransferCode(cut.refusal(), false), false);
  }
  if (destination.fill == 0) return;
  if (destination.gathered.Room() < destination.fill) HandOn(destination);
  destination.gathered.Append(std::string_view(destination.buffer.data(), destination.fill));
  destination.fill = 0;
  if (destination.gathered.Room() == 0) HandOn(destination);
}

void FileAccess::GiveUpWriteOut(OpenFile& destination, std::size_t accepted, ErrorCode code,
                                const std::optional<Refusal>& refusal) {
  // Whatever part of the write-out the disk took, the file keeps only whole
  // lines: it is cut back to the end of the last one it holds complete.
  const std::int64_t onDisk = destination.writtenOut + static_cast<std::int64_t>(accepted);
  const std::int64_t wholeLines = destination.lines.LastEndWithin(onDisk);
  Status cutBack;
  if (wholeLines < onDisk) cutBack = platform_.Truncate(destination.handle, wholeLines);
  const std::string word = destination.word;
  Release(destination);
  // A cut-back that failed leaves part of a line: that is the failure told.
  if (!cutBack.ok()) Refused(cutBack.refusal(), TransferCode(cutBack.refusal(), false), word, false);
  if (refusal) Refused(*refusal, code, word, false);
  RaiseError(code, word);
}

void FileAccess::WriteToDevice(OpenFile& destination, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), destination.gathered.Room());
    destination.gathered.Append(bytes.substr(0, count));
    bytes.remove_prefix(count);
    if (destination.gathered.Room() == 0) HandOn(destination);
  }
}

void FileAccess::HandOn(OpenFile& destination) {
  if (destination.gathered.Empty()) return;
  const bool character = destination.IsCharacter();
  // A 0x1A would end the text for a DOS device; it is never sent. Taken out
  // of a whole gathered block at once rather than looked for in every line.
  if (character) destination.gathered.Drop('\x1A');
  const std::size_t held = destination.gathered.Held().size();
  const Outcome<std::size_t> taken =
      destination.gathered.HandOn(platform_, destination.handle, character ? 1 : kOutputBufferSize);
  if (!character) {
    // A failed write of a disk file gives up the file at once, cut back to
    // its whole lines.
    if (!taken.ok()) GiveUpWriteOut(destination, 0, TransferCode(taken.refusal(), false), taken.refusal());
    if (taken.value() < held) GiveUpWriteOut(destination, taken.value(), code::kDiskFull, std::nullopt);
    destination.writtenOut += static_cast<std::int64_t>(held);
    destination.lines.WrittenOut(destination.writtenOut);
    return;
  }
  if (!taken.ok()) {
    // A device that refused its bytes stays open for the end of the run to
    // close, and never gets them again.
    destination.gathered.Discard();
    // Nobody reads the text any more (gleantxt prog.opl CONS: | head): the
    // run stops at once, and a message would only be noise.
    if (taken.refusal().error == DosError::kBrokenPipe) RaiseSilently(code::kDeviceError, destination.word);
    Refused(taken.refusal(), code::kDeviceError, destination.word, true);
  }
  if (taken.value() < held) {
    const std::string word = destination.word;
    Release(destination);
    RaiseError(code::kDeviceError, word);
  }
}

void FileAccess::HandOnBeforeSource(bool disks) {
  for (const auto& file : open_) {
    if (file->role == Role::kDestination && (disks || file->IsCharacter())) {
      HandOn(*file);
      return;  // at most one destination; HandOn may have freed it
    }
  }
}

void FileAccess::HandOnGathered() { HandOnBeforeSource(true); }

void FileAccess::CloseFile(OpenFile& file) {
  if (!IsOpen(file)) return;
  if (file.role == Role::kSource) HandOnBeforeSource(true);
  if (file.role == Role::kDestination) {
    if (!file.IsCharacter()) WriteOut(file);
    HandOn(file);
  }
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

void FileAccess::ReleaseRefused(OpenFile& file, const Refusal& refusal, ErrorCode code, bool characterDevice) {
  // The record goes with the release; the failure still names its word.
  const std::string word = file.word;
  Release(file);
  Refused(refusal, code, word, characterDevice);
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
