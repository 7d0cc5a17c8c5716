#include "files/DestinationFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "files/ProgramGuard.h"
#include "format/EditorBytes.h"
#include "format/Utf8Text.h"

namespace gleantxt {

namespace {

// A sweep of lines into the gathered output writes no further past it than
// the gatherer has room for.
static_assert(kSweepPast <= kCopyAhead);

// Where no line end is noted yet.
constexpr std::int64_t kNotNoted = std::numeric_limits<std::int64_t>::max();

}  // namespace

void DestinationFile::Open(const Word& name, LineForm lineForm, const SameFile& same) {
  replaced_ = -1;
  newIn_ = -1;
  oldText_.reset();
  start_ = 0;
  dropsEnd_ = false;
  pendingCut = false;
  writtenOut = 0;
  leftOut_ = 0;
  linesWritten_ = 0;
  notedFrom_ = -1;
  shownEnd_ = 0;
  endsUpTo_ = 0;
  inFlight_ = 0;
  handedFull_ = 0;
  everyByte = IsStandardStream(name.upper);
  // The host's own name for its console (Windows' CON) is CONS:, standard
  // output, rather than a console that no redirection reaches.
  const bool console = platform_.ReservedNameOf(name.typed) == ReservedName::kConsole;
  const std::optional<DeviceName> device = everyByte || console ? kStandardOutput : FindDeviceName(name.upper);
  if (device) {
    const Handle opened = OpenNamedDevice(platform_, Role::kDestination, *device, name.upper);
    // Standard output, where the console and a screen without a terminal
    // write, may be the source file itself.
    same.RefuseSecondName(platform_, opened, platform_.Identity(opened));
    // Standard output redirected to a file is written as a disk file is: a
    // full disk is 61 and leaves whole lines. It is neither cut nor
    // replaced: the shell chose where the text goes (>, >>, 1<>).
    const bool file = !platform_.IsCharacterDevice(opened);
    Take(name, opened, file ? FileKind::kDisk : FileKind::kNamedDevice);
    maker_ = LineMaker(lineForm, device->device == Device::kScreen || IsSerial(device->device) ? "\r" : kDosLineEnd);
    if (file) {
      // The device's bytes all the same: CONS: never sends a 0x1A.
      dropsEnd_ = !everyByte;
      const Outcome<std::int64_t> size = platform_.Size(handle);
      start_ = size.ok() ? size.value() : 0;
    } else {
      SwitchToRaw();
    }
  } else {
    const NormalisedPath disk = DiskName(platform_, name);
    same.RefusePath(disk.path.upper);
    const RefuseSource refuseSource = [this, &same](Handle probe, const std::optional<FileIdentity>& found) {
      same.RefuseSecondName(platform_, probe, found);
    };
    // A disk file there is opened once, looked at, and replaced; else it is
    // looked at for reading and opened for writing apart.
    const OpenedUnlessProgram both = OpenUnlessProgram(platform_, name.upper, disk.path.typed, refuseSource);
    if (both.missing && OpenNew(name, disk.path.typed, same)) {
      maker_ = LineMaker(lineForm, kDosLineEnd);
      path = disk.path.upper;
      form = lineForm;
      return;
    }
    // One written in place (a file of several names) is written from its
    // start, where the look may not have left the file pointer: it is
    // opened for writing again, the look made. A plain flag and handle, not
    // an optional: GCC's -O2 takes the optional's payload for one read
    // unset where only an engaged one is read.
    const bool kept = both.handle && platform_.Identity(*both.handle) && platform_.LinkCount(*both.handle) == 1;
    if (both.handle && !kept) {
      const Status closed = platform_.Close(*both.handle);
      if (!closed.ok()) RaiseRefusal(platform_, closed.refusal(), TransferCode(closed.refusal(), false), name.upper, false);
    }
    std::optional<Refusal> unread;
    if (!both.handle && !both.missing) unread = KeepProgram(platform_, name.upper, disk.path.typed, refuseSource);
    bool created = false;
    // A new file gets the source's permissions, as cp gives them; a link is
    // written through, as a shell's > writes, by the kernel's own lookup.
    const Handle opened = kept ? *both.handle
                               : OpenDiskFile(platform_, Role::kDestination, name, disk.path.typed, &created,
                                              both.missing, same.Source());
    const std::optional<FileIdentity> found = platform_.Identity(opened);
    same.RefuseSecondName(platform_, opened, found);
    const bool character = platform_.IsCharacterDevice(opened);
    Take(name, opened, character ? FileKind::kCharacterDevice : FileKind::kDisk);
    // A disk file that was there and could not be read may be a program: it
    // is not written over on a guess.
    if (unread && !created && !character) {
      ReleaseRefused(*unread, OpenCode(Role::kDestination, *unread, false), false);
    }
    maker_ = LineMaker(lineForm, kDosLineEnd);
    path = disk.path.upper;
    if (character) {
      SwitchToRaw();
    } else {
      identity = found;
      TakeLock(LockMode::kExclusive);
      // A file of several names is written in place: a replacement would
      // part it from the others; and so is one reached through a symbolic
      // link, whose target is never looked up by hand on the way to a write.
      const bool replaceable = identity && platform_.LinkCount(handle) == 1 && !both.link;
      if (!(replaceable && WriteToReplacement(disk.path.typed, !created))) {
        // The look may have left the file pointer past the start: the file
        // is opened for writing again, as a file of several names is, and
        // must be the one looked at.
        if (replaceable && kept) WriteAgainInPlace(name, disk.path.typed, same);
        pendingCut = true;
      }
    }
  }
  form = lineForm;
}

bool DestinationFile::OpenNew(const Word& name, const std::string& hostPath, const SameFile& same) {
  const std::size_t cut = hostPath.find_last_of('/');
  const std::string folderPath = cut <= 2 ? hostPath.substr(0, 2) + "/" : hostPath.substr(0, cut);
  // A folder that cannot be opened may still take a file (one that can be
  // written but not read): the file is then created by its path.
  const Outcome<Handle> folder = platform_.OpenFolder(folderPath);
  if (!folder.ok()) return false;
  const Outcome<Handle> made = platform_.CreateDestinationIn(folder.value(), hostPath.substr(cut + 1), same.Source());
  if (!made.ok()) {
    platform_.CloseFolder(folder.value());
    // A link or a file there since the look: the name is opened afresh.
    const ExtendedReason reason = made.refusal().extended;
    if (reason == ExtendedReason::kOtherFile || reason == ExtendedReason::kSymbolicLink) return false;
    RaiseRefusal(platform_, made.refusal(), CreationCode(Role::kDestination, made.refusal()), name.upper, false);
  }
  newIn_ = folder.value();
  Take(name, made.value(), FileKind::kDisk);
  return true;
}

void DestinationFile::WriteAgainInPlace(const Word& name, const std::string& hostPath, const SameFile& same) {
  const Handle looked = handle;
  const Handle again = OpenDiskFile(platform_, Role::kDestination, name, hostPath, nullptr, false, same.Source());
  handle = again;
  // The handle of the look: the file is open again for writing, so its
  // close loses nothing.
  static_cast<void>(platform_.Close(looked));
  if (platform_.Identity(again) != identity) {
    ReleaseRefused(Refusal{DosError::kAccessDenied, ExtendedReason::kOtherFile}, code::kPermissionDenied, false);
  }
  TakeLock(LockMode::kExclusive);
}

bool DestinationFile::WriteToReplacement(const std::string& hostPath, bool compare) {
  const Outcome<Handle> made = platform_.CreateReplacement(hostPath, handle);
  if (!made.ok()) {
    // The name leads elsewhere now than to the file opened (a link made
    // there meanwhile): that file is written in place.
    const ExtendedReason reason = made.refusal().extended;
    if (reason == ExtendedReason::kOtherFile || reason == ExtendedReason::kSymbolicLink) return false;
    ReleaseRefused(made.refusal(), CreationCode(Role::kDestination, made.refusal()), false);
  }
  replaced_ = handle;
  handle = made.value();
  // Small pieces: the DOS form's memory is a few write-outs. A file this
  // run created has nothing to compare.
  if (compare) oldText_.emplace(platform_, replaced_, word, kOutputBufferSize * 8);
  return true;
}

Status DestinationFile::GiveUpHandle() {
  // A new file takes its name now, with the whole lines it holds.
  if (newIn_ >= 0) {
    const Status linked = platform_.CommitReplacement(handle);
    platform_.CloseFolder(newIn_);
    newIn_ = -1;
    return linked;
  }
  if (replaced_ < 0) {
    const Status closed = HostFile::GiveUpHandle();
    if (holding_) {
      holding_ = false;
      platform_.HoldEndingSignals(false);
    }
    return closed;
  }
  // The old file is closed first: Windows does not move a file over one
  // that is open. Nothing was written to it, so the new text is whole
  // whatever its close says, and moves over it all the same.
  // Nothing is rewritten for nothing: a text the old file holds already,
  // byte for byte, leaves it as it was.
  const bool same = oldText_ && oldText_->Same();
  oldText_.reset();
  const Status closed = platform_.Close(replaced_);
  replaced_ = -1;
  if (same) {
    platform_.DiscardReplacement(handle);
    return closed;
  }
  const Status moved = platform_.CommitReplacement(handle);
  return closed.ok() ? moved : closed;
}

void DestinationFile::Take(const Word& name, Handle opened, FileKind openedKind) {
  HostFile::Take(name, opened, openedKind);
  const bool disk = openedKind == FileKind::kDisk;
  terminal = !disk && platform_.IsTerminal(opened);
  std::size_t gather = disk ? DiskGather() : sizes_.deviceWrite;
  // A pipe takes larger writes where the host gives it a larger buffer.
  if (!disk && !terminal && sizes_.pipeBuffer > 0 && platform_.PipeBuffer(opened, sizes_.pipeBuffer) >= sizes_.pipeBuffer) {
    gather = std::max(gather, sizes_.pipeWrite);
  }
  // Only a disk file is ever cut back to its whole lines.
  if (!gathered.Reserve(gather) || (disk && !lines.Reserve(gather))) {
    Release();
    RaiseError(code::kNoRecord, name.upper);
  }
}

std::size_t DestinationFile::DiskGather() const {
  if (sourceBytes_ < 0) return sizes_.diskWrite;
  // The source's size and an eighth (the line ends of short lines), in
  // whole write-outs, and the buffer of the one not yet due. A text that
  // comes out longer still is handed on as it fills that, as one larger
  // than the limit always was.
  const auto bytes = static_cast<std::uint64_t>(sourceBytes_);
  const std::uint64_t outs = (bytes + bytes / 8 + kOutputBufferSize - 1) / kOutputBufferSize + 1;
  return static_cast<std::size_t>(std::min<std::uint64_t>(sizes_.diskWrite, outs * kOutputBufferSize));
}

void DestinationFile::WriteParagraphs(std::string_view bytes) {
  // Standard output onto a file leaves out the 0x1A, as the device does; no
  // line end holds one, so it is left out of the paragraphs.
  if (dropsEnd_) {
    for (std::size_t end = bytes.find('\x1A'); end != std::string_view::npos; end = bytes.find('\x1A')) {
      Make(bytes.substr(0, end));
      bytes.remove_prefix(end + 1);
    }
  }
  Make(bytes);
  // A terminal shows whole lines at once.
  if (terminal) HandOn();
}

std::optional<char> DestinationFile::LookalikeOfEnd() const {
  const std::string_view end = maker_.LineEnd();
  if (end.empty() || (end.size() > 1 && end.front() == end.back())) return std::nullopt;
  if (maker_.Form() == LineForm::kAsStored) return end.back();
  // In UTF-8, of the bytes whose character is the line end's last.
  std::optional<char> found;
  const std::array<Utf8Form, 256>& forms = Utf8Forms();
  for (unsigned byte = 0; byte < forms.size(); ++byte) {
    if (byte == static_cast<unsigned char>(kParagraphEnd) || forms[byte].View().find(end.back()) == std::string_view::npos) {
      continue;
    }
    if (found) return std::nullopt;
    found = static_cast<char>(byte);
  }
  return found;
}

void DestinationFile::Make(std::string_view bytes) {
  const bool disk = kind == FileKind::kDisk;
  const std::size_t widest = maker_.Widest();
  if (disk && notedFrom_ < 0) {
    const std::optional<char> lookalike = LookalikeOfEnd();
    notedFrom_ = lookalike ? kNotNoted : 0;
    lookalike_ = lookalike.value_or('\0');
    endByte_ = maker_.LineEnd().back();
  }
  while (!bytes.empty()) {
    // A write-out is due only when another byte has to be stored: 512 bytes
    // of output stay in the buffer until the 513th arrives or the file is
    // closed, and the gathered write-outs until the one after them.
    if (pendingCut && gathered.Held().size() == kOutputBufferSize) Cut();
    if (gathered.Room() == 0) HandOnFull();
    // A sweep fits before the next write-out, so that every line end it
    // makes, noted or shown, is found where it falls when a failed write
    // cuts the file back to whole lines (GiveUpWriteOut).
    const std::size_t fits = RoomInline() / widest;
    if (fits == 0) {
      // Less room than one byte may need: it is made aside and stored
      // across the write-out, and its line end noted once it is stored.
      char aside[3 + kSweepPast];
      std::uint64_t end = 0;
      const Expanded made = maker_.Make(bytes.substr(0, 1), aside, LineEndBits{&end, 0});
      const std::int64_t start = OutputSoFar();
      if (disk && notedFrom_ == kNotNoted && bytes.front() == lookalike_) notedFrom_ = start;
      Store(std::string_view(aside, made.size));
      if (disk && end != 0) lines.LineEnded(start + 64 - std::countl_zero(end));
      if (made.lines != 0) endsUpTo_ = OutputSoFar();
      linesWritten_ += made.lines;
      leftOut_ += made.leftOut;
      bytes.remove_prefix(1);
      continue;
    }
    const std::string_view part = bytes.substr(0, fits);
    // The first byte of the source that comes out as the line end's last:
    // from its part on, the output no longer shows where lines end.
    if (disk && notedFrom_ == kNotNoted && std::memchr(part.data(), lookalike_, part.size()) != nullptr) {
      notedFrom_ = OutputSoFar();
    }
    const LineEndBits bits = disk && notedFrom_ != kNotNoted ? lines.From(OutputSoFar()) : LineEndBits{};
    const Expanded made = maker_.Make(part, gathered.Next(), bits);
    gathered.Grow(made.size);
    if (made.lines != 0) endsUpTo_ = OutputSoFar();
    linesWritten_ += made.lines;
    leftOut_ += made.leftOut;
    bytes.remove_prefix(part.size());
  }
}

void DestinationFile::Store(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write-out is due only when another byte has to be stored: 512 bytes
    // of output stay in the buffer until the 513th arrives or the file is
    // closed, and the gathered write-outs until the one after them.
    if (pendingCut && gathered.Held().size() == kOutputBufferSize) Cut();
    if (gathered.Room() == 0) HandOnFull();
    const std::size_t count = std::min(bytes.size(), RoomInline());
    gathered.Append(bytes.substr(0, count));
    bytes.remove_prefix(count);
  }
}

void DestinationFile::Cut() {
  // The file was opened without being shortened, so an existing file keeps
  // its contents until the first output is ready to replace them. A failed
  // cut releases the file at once: were it left open, the end of the run
  // would write the bytes over the old contents without cutting them.
  pendingCut = false;
  // From the cut to the close the file holds neither its old text nor the
  // whole new one: a signal then waits for the close.
  platform_.HoldEndingSignals(true);
  holding_ = true;
  const Status cut = platform_.Truncate(handle, 0);
  if (!cut.ok()) ReleaseRefused(cut.refusal(), TransferCode(cut.refusal(), false), false);
}

std::size_t DestinationFile::WrittenOutHeld() const {
  // The write-outs so far are whole ones from the start of the file; the
  // buffer holds what follows the last of them, and a full buffer is
  // written out only by the byte after it.
  const std::size_t held = gathered.Held().size();
  if (held == 0) return 0;
  const auto buffered = static_cast<std::size_t>((OutputSoFar() - 1) % kOutputBufferSize) + 1;
  return held - buffered;
}

std::int64_t DestinationFile::LastShownEndBefore(std::int64_t limit, std::int64_t fallback) const {
  // Searched from the last output that holds a line end: a long line costs
  // no search of its bytes.
  limit = std::min({limit, endsUpTo_, OutputSoFar()});
  if (limit <= writtenOut) return fallback;
  const std::string_view held = gathered.Held().substr(0, static_cast<std::size_t>(limit - writtenOut));
  const std::size_t found = held.rfind(endByte_);
  return found == std::string_view::npos ? fallback : writtenOut + static_cast<std::int64_t>(found) + 1;
}

std::int64_t DestinationFile::LastEndWithin(std::int64_t total) const {
  // Every line end noted lies past every one shown.
  const std::int64_t noted = lines.LastEndWithin(total);
  if (notedFrom_ <= 0) return noted;
  return std::max(noted, LastShownEndBefore(std::min(total, notedFrom_), std::min(shownEnd_, total)));
}

void DestinationFile::GiveUpWriteOut(std::size_t accepted, ErrorCode code, const std::optional<Refusal>& refusal) {
  // Whatever part of the write-out the disk took, the file keeps only whole
  // lines: it is cut back to the end of the last one it holds complete.
  const std::int64_t onDisk = writtenOut + static_cast<std::int64_t>(accepted);
  const std::int64_t wholeLines = LastEndWithin(onDisk);
  Status cutBack;
  // Standard output onto a file cuts back only what it appended at the end.
  bool atEnd = start_ == 0;
  if (!atEnd) {
    const Outcome<std::int64_t> now = platform_.Size(handle);
    atEnd = now.ok() && now.value() == start_ + onDisk;
  }
  if (wholeLines < onDisk && atEnd) cutBack = platform_.Truncate(handle, start_ + wholeLines);
  Release();
  // A cut-back that failed leaves part of a line: that is the failure told.
  if (!cutBack.ok()) Refused(cutBack.refusal(), TransferCode(cutBack.refusal(), false), false);
  if (refusal) Refused(*refusal, code, false);
  // A full disk is told bare: it is the destination's disk.
  RaiseError(code);
}

void DestinationFile::HandOn() {
  if (!IsOpen()) return;
  Settle();
  // A disk file's buffer is not written out before its time.
  HandOnHeld(IsCharacter() ? gathered.Held().size() : WrittenOutHeld());
}

void DestinationFile::HandOnHeld(std::size_t count) {
  const std::optional<Handing> handing = Prepare(count);
  if (!handing) return;
  Conclude(*handing, gathered.HandOn(platform_, handle, Step(), handing->count));
}

void DestinationFile::HandOnFull() {
  Settle();
  if (!writer_ && !StartWriter()) {
    handedFull_ += gathered.Held().size();
    HandOnHeld(gathered.Held().size());
    return;
  }
  const std::optional<Handing> handing = Prepare(gathered.Held().size());
  if (!handing) return;
  before_ = {*handing, linesWritten_, leftOut_, endsUpTo_, notedFrom_};
  // The gathering moves on in the other buffer while this one is written.
  gathered.PutAside();
  // The buffer the writer had last is cleared in one string store first:
  // that takes its lines back from the writer's processor's cache without
  // reading them, where the sweep's stores would each wait for theirs (the
  // sweep ran at a third of its pace without it).
  std::memset(gathered.Next(), 0, gathered.Limit());
  inFlight_ = handing->count;
  writer_->Start(handle, gathered.Aside().data(), handing->count, Step());
}

bool DestinationFile::StartWriter() {
  // Each line of a terminal goes as it ends; a small output would pay a
  // thread's start for nothing.
  if (sizes_.writeBehindFrom == 0 || terminal || handedFull_ + gathered.Held().size() < sizes_.writeBehindFrom) {
    return false;
  }
  const int processor = platform_.ThisProcessor();
  if (processor < 0) return false;
  // The line ends of the block in flight are looked at if it is not taken
  // whole, so they stay noted beside those of the next.
  if (!gathered.ReserveSpare() || (kind == FileKind::kDisk && !lines.Widen(2 * gathered.Limit()))) return false;
  try {
    writer_ = std::make_unique<WriteBehind>(platform_, processor);
  } catch (const std::exception&) {
    // No thread to be had: the run writes as it would have without one.
    return false;
  }
  return true;
}

void DestinationFile::Settle() {
  if (inFlight_ == 0) return;
  const Outcome<std::size_t> taken = writer_->Wait();
  inFlight_ = 0;
  if (!taken.ok() || taken.value() < before_.handing.count) {
    // A run without the second thread stops at this block: nothing made
    // after it counts.
    gathered.TakeBack();
    linesWritten_ = before_.linesWritten;
    leftOut_ = before_.leftOut;
    endsUpTo_ = before_.endsUpTo;
    notedFrom_ = before_.notedFrom;
  }
  Conclude(before_.handing, taken);
}

Failure DestinationFile::FailureBefore(const Failure& later) {
  try {
    Settle();
  } catch (const Failure& earlier) {
    return earlier;
  }
  return later;
}

std::optional<DestinationFile::Handing> DestinationFile::Prepare(std::size_t count) {
  if (count == 0) return std::nullopt;
  // A 0x1A would end the text for a DOS device; it is never sent. Taken out
  // of a whole gathered block at once rather than looked for in every line.
  if (IsCharacter()) {
    if (!everyByte) gathered.Drop('\x1A');
    count = gathered.Held().size();
    if (count == 0) return std::nullopt;
    return Handing{count, shownEnd_};
  }
  // Compared with the old text before it goes.
  if (oldText_) oldText_->Agrees(gathered.Held().substr(0, count));
  // The last line shown among what goes, found while its bytes are held.
  const std::int64_t total = writtenOut + static_cast<std::int64_t>(count);
  const std::int64_t shown = notedFrom_ > writtenOut ? LastShownEndBefore(std::min(total, notedFrom_), shownEnd_) : shownEnd_;
  return Handing{count, shown};
}

void DestinationFile::Conclude(const Handing& handing, const Outcome<std::size_t>& taken) {
  if (!IsCharacter()) {
    // A failed write of a disk file gives up the file at once, cut back to
    // its whole lines.
    if (!taken.ok()) GiveUpWriteOut(0, TransferCode(taken.refusal(), false), taken.refusal());
    if (taken.value() < handing.count) GiveUpWriteOut(taken.value(), code::kDiskFull, std::nullopt);
    shownEnd_ = handing.shown;
    writtenOut += static_cast<std::int64_t>(handing.count);
    lines.WrittenOut(writtenOut, OutputSoFar());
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
  if (taken.value() < handing.count) {
    Release();
    RaiseError(code::kDeviceError, word);
  }
}

void DestinationFile::Close() {
  if (!IsOpen()) return;
  Settle();
  // The last write-out, with the cut when none came before: a destination
  // without a line ends with length 0.
  if (pendingCut) Cut();
  HandOnHeld(gathered.Held().size());
  CloseHandle();
}

}  // namespace gleantxt
