#include "convert/DestinationFile.h"

#include <algorithm>

#include "convert/ProgramGuard.h"
#include "convert/Utf8Text.h"

namespace gleantxt {

void DestinationFile::Open(const Word& name, LineForm lineForm, const SameFile& same) {
  fill = 0;
  pendingCut = false;
  writtenOut = 0;
  lines = WholeLines();
  leftOut_ = 0;
  everyByte = IsStandardStream(name.upper);
  const std::optional<DeviceName> device = everyByte ? kStandardOutput : FindDeviceName(name.upper);
  if (device) {
    const Handle opened = OpenNamedDevice(platform_, Role::kDestination, *device, name.upper);
    // Standard output, where the console and a screen without a terminal
    // write, may be the source file itself.
    same.RefuseSecondName(platform_, opened, platform_.Identity(opened));
    Take(name, opened, FileKind::kNamedDevice);
    lineEnd = device->device == Device::kScreen || IsSerial(device->device) ? "\r" : kDosLineEnd;
    SwitchToRaw();
  } else {
    const NormalisedPath disk = DiskName(platform_, name);
    same.RefusePath(disk.path);
    KeepProgram(platform_, name.upper, disk.hostPath, [this, &same](Handle probe, const std::optional<FileIdentity>& found) {
      same.RefuseSecondName(platform_, probe, found);
    });
    const Handle opened = OpenDiskFile(platform_, Role::kDestination, name, disk.hostPath);
    const std::optional<FileIdentity> found = platform_.Identity(opened);
    same.RefuseSecondName(platform_, opened, found);
    const bool character = platform_.IsCharacterDevice(opened);
    Take(name, opened, character ? FileKind::kCharacterDevice : FileKind::kDisk);
    lineEnd = kDosLineEnd;
    path = disk.path;
    if (character) {
      SwitchToRaw();
    } else {
      identity = found;
      TakeLock(LockMode::kExclusive);
      pendingCut = true;
    }
  }
  form = lineForm;
  if (form == LineForm::kUtf8) lineEnd = "\n";
}

void DestinationFile::Take(const Word& name, Handle opened, FileKind openedKind) {
  HostFile::Take(name, opened, openedKind);
  if (!gathered.Reserve(openedKind == FileKind::kDisk ? sizes_.diskWrite : sizes_.deviceWrite)) {
    Release();
    RaiseError(code::kNoRecord, name.upper);
  }
  terminal = openedKind != FileKind::kDisk && platform_.IsTerminal(opened);
}

void DestinationFile::WriteAnyLine(std::string_view text) {
  if (form == LineForm::kUtf8) {
    utf8_.clear();
    leftOut_ += AppendUtf8(text, utf8_);
    text = utf8_;
  }
  if (StoreInRoom(text)) return;
  if (IsCharacter()) {
    WriteToDevice(text);
    WriteToDevice(lineEnd);
    // A terminal shows whole lines at once.
    if (terminal) HandOn();
    return;
  }
  Store(text);
  Store(lineEnd);
  // Every line end is noted where it falls in the output, so that a failed
  // write can cut the file back to whole lines (GiveUpWriteOut).
  lines.LineEnded(OutputSoFar());
}

void DestinationFile::Store(std::string_view bytes) {
  while (!bytes.empty()) {
    // Write out only when another byte has to be stored: 512 bytes of output
    // stay in the buffer until the 513th arrives or the file is closed.
    if (fill == kOutputBufferSize) WriteOut();
    const std::size_t count = std::min(bytes.size(), kOutputBufferSize - fill);
    std::memcpy(buffer.data() + fill, bytes.data(), count);
    fill += count;
    bytes.remove_prefix(count);
  }
}

void DestinationFile::WriteOut() {
  // A failed write-out releases the file at once. Were it left open, the end
  // of the run would write the same bytes again: after a refused cut over the
  // old contents without cutting them, after a write the host took in part at
  // a pointer that has moved.
  if (pendingCut) {
    // The file was opened without being shortened, so an existing file keeps
    // its contents until the first output is ready to replace them.
    pendingCut = false;
    const Outcome<std::size_t> cut = platform_.Write(handle, nullptr, 0);
    if (!cut.ok()) ReleaseRefused(cut.refusal(), TransferCode(cut.refusal(), false), false);
  }
  if (fill == 0) return;
  if (gathered.Room() < fill) HandOn();
  gathered.Append(std::string_view(buffer.data(), fill));
  fill = 0;
  if (gathered.Room() == 0) HandOn();
}

void DestinationFile::GiveUpWriteOut(std::size_t accepted, ErrorCode code, const std::optional<Refusal>& refusal) {
  // Whatever part of the write-out the disk took, the file keeps only whole
  // lines: it is cut back to the end of the last one it holds complete.
  const std::int64_t onDisk = writtenOut + static_cast<std::int64_t>(accepted);
  const std::int64_t wholeLines = lines.LastEndWithin(onDisk);
  Status cutBack;
  if (wholeLines < onDisk) cutBack = platform_.Truncate(handle, wholeLines);
  Release();
  // A cut-back that failed leaves part of a line: that is the failure told.
  if (!cutBack.ok()) Refused(cutBack.refusal(), TransferCode(cutBack.refusal(), false), false);
  if (refusal) Refused(*refusal, code, false);
  RaiseError(code, word);
}

void DestinationFile::WriteToDevice(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), gathered.Room());
    gathered.Append(bytes.substr(0, count));
    bytes.remove_prefix(count);
    if (gathered.Room() == 0) HandOn();
  }
}

void DestinationFile::HandOn() {
  if (!IsOpen() || gathered.Empty()) return;
  const bool character = IsCharacter();
  // A 0x1A would end the text for a DOS device; it is never sent. Taken out
  // of a whole gathered block at once rather than looked for in every line.
  if (character && !everyByte) gathered.Drop('\x1A');
  const std::size_t held = gathered.Held().size();
  const Outcome<std::size_t> taken = gathered.HandOn(platform_, handle, character ? 1 : kOutputBufferSize);
  if (!character) {
    // A failed write of a disk file gives up the file at once, cut back to
    // its whole lines.
    if (!taken.ok()) GiveUpWriteOut(0, TransferCode(taken.refusal(), false), taken.refusal());
    if (taken.value() < held) GiveUpWriteOut(taken.value(), code::kDiskFull, std::nullopt);
    writtenOut += static_cast<std::int64_t>(held);
    lines.WrittenOut(writtenOut);
    return;
  }
  if (!taken.ok()) {
    // A device that refused its bytes stays open for the end of the run to
    // close, and never gets them again.
    gathered.Discard();
    // Nobody reads the text any more (gleantxt prog.opl CONS: | head): the
    // run stops at once, and a message would only be noise.
    if (taken.refusal().error == DosError::kBrokenPipe) RaiseSilently(code::kDeviceError, word);
    Refused(taken.refusal(), code::kDeviceError, true);
  }
  if (taken.value() < held) {
    Release();
    RaiseError(code::kDeviceError, word);
  }
}

void DestinationFile::Close() {
  if (!IsOpen()) return;
  if (!IsCharacter()) WriteOut();
  HandOn();
  CloseHandle();
}

}  // namespace gleantxt
