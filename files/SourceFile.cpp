#include "files/SourceFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace gleantxt {

SourceFile::SourceFile(Platform& platform, const TransferSizes& sizes)
    : HostFile(platform), version_(platform.Conditions().version), readWindow_(sizes.readWindow) {}

void SourceFile::Probe(const Word& name) {
  OpenName(Role::kProbe, name);
  // The source takes this handle over: a pipe opened and closed again may
  // lose its writer, and with it every byte; a disk file would only be
  // opened again by the same name. A named device opens for its own role.
  if (kind != FileKind::kNamedDevice) {
    probing = true;
    return;
  }
  CloseHandle();
}

void SourceFile::Open(const Word& name) {
  const bool held = IsOpen() && probing && word == name.upper;
  if (!held) {
    Release();
    OpenName(Role::kSource, name);
  } else if (kind == FileKind::kDisk) {
    // The probe's open takes no lock: only a source that is read does.
    TakeLock(LockMode::kShared);
  }
  probing = false;
  if (kind == FileKind::kCharacterDevice) {
    CopyToTemporary();
  } else {
    const Outcome<std::int64_t> size = platform_.OpenedSize(handle);
    if (!size.ok()) ReleaseRefused(size.refusal(), TransferCode(size.refusal(), false), false);
    length = size.value();
  }
  // Without the memory for a window, each block is read on its own. A
  // small source takes a window of its own size and a byte more, so that
  // its one read tells its end: the heap of a small run then stays within
  // the pages it first gets.
  if (readWindow_ > 0) {
    const auto whole = static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)) + 1;
    window.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(readWindow_, whole)));
  }
}

void SourceFile::OpenName(Role role, const Word& name) {
  if (version_.major < 3) RaiseError(code::kNeedsDos3, name.upper);
  position = 0;
  endReached = false;
  length = 0;
  copied = false;
  probing = false;
  if (const std::optional<DeviceName> device = FindDeviceName(name.upper)) {
    Take(name, OpenNamedDevice(platform_, role, *device, name.upper), FileKind::kNamedDevice);
    SwitchToRaw();
    return;
  }
  // A port or a printer of the host's own names (Windows' AUX, COM1) never
  // ends, and its console is no source: refused as COM1: and CONS: are.
  const ReservedName reserved = platform_.ReservedNameOf(name.typed);
  if (reserved == ReservedName::kConsole || reserved == ReservedName::kPort) RaiseError(code::kIllegalRole, name.upper);
  // Standard input is read as what it is: a file redirected into it as a
  // disk file, a pipe or a terminal through a copy.
  const bool standard = IsStandardStream(name.upper);
  const NormalisedPath disk = standard ? NormalisedPath{} : DiskName(platform_, name);
  const Handle opened = standard ? OpenNamedDevice(platform_, role, kStandardInput, name.upper)
                                 : OpenDiskFile(platform_, role, name, disk.path.typed);
  const std::optional<FileIdentity> found = platform_.Identity(opened);
  const bool character = platform_.IsCharacterDevice(opened);
  Take(name, opened, character ? FileKind::kCharacterDevice : FileKind::kDisk);
  path = disk.path.upper;
  if (character) {
    SwitchToRaw();
    return;
  }
  identity = found;
  if (role != Role::kProbe) TakeLock(LockMode::kShared);
}

namespace {

// A refused creation of the copy, told of the temporary folder: one that is
// missing, full, or that cannot be written.
ErrorCode TemporaryCode(const Refusal& refusal) {
  if (refusal.error == DosError::kPathNotFound) return code::kPathNotFound;
  if (refusal.extended == ExtendedReason::kDiskFull || refusal.extended == ExtendedReason::kNoDirectoryEntry) {
    return code::kDiskFull;
  }
  return code::kAccessError;
}

}  // namespace

void SourceFile::CopyToTemporary() {
  // The copy's own failures name where it is made; a read of the source
  // names the source.
  const std::string folder = platform_.TemporaryFolder();
  const Outcome<Handle> made = platform_.CreateTemporary();
  if (!made.ok()) RaiseRefusal(platform_, made.refusal(), TemporaryCode(made.refusal()), folder, false);
  const Handle copy = made.value();
  // Any failure of the copy drops it; the source itself is closed at the
  // run's end like any open file.
  const auto fail = [&](const Refusal& refusal, ErrorCode code, std::string_view subject, bool characterDevice) {
    // The copy is dropped with the failure told: its close adds nothing.
    static_cast<void>(platform_.Close(copy));
    RaiseRefusal(platform_, refusal, code, subject, characterDevice);
  };
  std::vector<char> block(kCopyBlockSize);
  std::int64_t copiedLength = 0;
  // Positions are 32-bit: a byte past the last one a position reaches is
  // enough for the conversion to fail as on a disk file that long, and an
  // endless source (/dev/zero, yes) stops there.
  while (copiedLength <= std::numeric_limits<std::int32_t>::max()) {
    const Outcome<std::size_t> read = platform_.Read(handle, block.data(), block.size());
    if (!read.ok()) fail(read.refusal(), TransferCode(read.refusal(), true), word, true);
    const std::size_t got = std::min(read.value(), block.size());
    if (got > 0) {
      const Outcome<std::size_t> written = platform_.Write(copy, block.data(), got);
      if (!written.ok()) fail(written.refusal(), TransferCode(written.refusal(), false), folder, false);
      if (written.value() < got) {
        // The copy is dropped with its full disk told: its close adds nothing.
        static_cast<void>(platform_.Close(copy));
        RaiseError(code::kDiskFull, folder);
      }
      copiedLength += static_cast<std::int64_t>(got);
    }
    if (got < block.size()) break;
  }
  const Status closed = platform_.Close(handle);
  handle = copy;
  kind = FileKind::kDisk;
  length = copiedLength;
  copied = true;
  if (!closed.ok()) Refused(closed.refusal(), TransferCode(closed.refusal(), true), true);
}

bool SourceFile::Changed() {
  // Nobody else writes the copy.
  if (copied) return false;
  const Outcome<std::int64_t> size = platform_.Size(handle);
  if (!size.ok()) Refused(size.refusal(), TransferCode(size.refusal(), false), false);
  return size.value() != length;
}

std::size_t SourceFile::Known(std::size_t wanted) const {
  const std::int64_t left = length - position;
  return left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(wanted)));
}

std::size_t SourceFile::ReadAt(char* into, std::size_t count) {
  // A disk file is read at the position in one call: no move of the file
  // pointer, which nothing else uses. A source is always one: a pipe or a
  // device is read from its copy.
  count = Known(count);
  if (count == 0) return 0;
  const Outcome<std::size_t> got = platform_.ReadAt(handle, into, count, position);
  if (!got.ok()) Refused(got.refusal(), TransferCode(got.refusal(), false), false);
  return std::min(got.value(), count);
}

const char* SourceFile::FromWindow(std::size_t size, std::size_t& count) {
  if (const char* held = window.Hold(position, size, count)) return held;
  // No more than the file held at its open: a read that gets all it asks
  // for is the last one, with no read of nothing after it to find the end.
  // The window then holds the end, as a short read says.
  const std::size_t wanted = Known(window.Size());
  const Outcome<std::size_t> got =
      wanted == 0 ? Outcome<std::size_t>(std::size_t{0}) : platform_.ReadAt(handle, window.Data(), wanted, position);
  if (!got.ok()) return nullptr;
  window.Filled(position, got.value());
  return window.Hold(position, size, count);
}

std::size_t SourceFile::Fill(std::span<char> buffer, const char** view) {
  std::size_t count = 0;
  bool inPlace = false;
  if (window.Size() > 0 && buffer.size() <= readWindow_ / 4) {
    // Small blocks overlap and follow each other closely: one read of the
    // window serves many of them.
    const char* const held = FromWindow(buffer.size(), count);
    // A refused read of the window fails nothing yet: the block is read on
    // its own, and only a refusal of that read counts, so that a place the
    // medium cannot read stops the run at the block it stopped before.
    if (held == nullptr) {
      count = ReadAt(buffer.data(), buffer.size());
    } else if (view != nullptr && count == buffer.size()) {
      *view = held;
      inPlace = true;
    } else if (count > 0) {
      std::memcpy(buffer.data(), held, count);
    }
  } else {
    count = ReadAt(buffer.data(), buffer.size());
  }
  // Only the bytes of this read may form lines: nothing of an earlier block
  // survives in the tail.
  if (!inPlace) std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), '\0');
  endReached = count < buffer.size();
  if (static_cast<std::int64_t>(position) + static_cast<std::int64_t>(count) >
      std::numeric_limits<std::int32_t>::max()) {
    RaiseError(code::kBadPosition, word);
  }
  position += static_cast<std::int32_t>(count);
  return count;
}

void SourceFile::ReadBlock(std::span<char> buffer) {
  if (buffer.empty()) return;
  Fill(buffer, nullptr);
}

std::span<const char> SourceFile::ReadBlockView(std::span<char> buffer) {
  if (buffer.empty()) return buffer;
  const char* view = nullptr;
  Fill(buffer, &view);
  return view != nullptr ? std::span<const char>(view, buffer.size()) : std::span<const char>(buffer);
}

void SourceFile::SetPosition(std::int32_t to) {
  if (to <= 0) RaiseError(code::kBadPosition, word);
  position = to - 1;
  endReached = false;
}

}  // namespace gleantxt
