#include "files/ProgramGuard.h"

#include <algorithm>
#include <array>
#include <span>

#include "format/EditorFormat.h"
#include "files/HostFile.h"
#include "files/ReadBack.h"
#include "files/RefusalCodes.h"

namespace gleantxt {

std::optional<Refusal> KeepProgram(Platform& platform, std::string_view word, const std::string& hostPath,
                                   const RefuseSource& refuseSource) {
  const Outcome<Handle> opened = platform.Open(hostPath, Access::kRead, Spelling::kExact);
  if (!opened.ok()) {
    const Refusal& refusal = opened.refusal();
    if (refusal.hardware != HardwareFailure::kNone) {
      RaiseRefusal(platform, refusal, OpenCode(Role::kDestination, refusal, false), word, false);
    }
    if (refusal.error == DosError::kFileNotFound || refusal.error == DosError::kPathNotFound) return std::nullopt;
    return refusal;
  }
  const Handle probe = opened.value();
  // Reading a terminal or a pipe would wait for input, and neither holds a
  // program.
  if (platform.IsCharacterDevice(probe)) {
    // A look that read nothing: its close loses nothing.
    static_cast<void>(platform.Close(probe));
    return std::nullopt;
  }
  refuseSource(probe, platform.Identity(probe));
  std::array<char, kEditorFixedSpan> start{};
  const Outcome<std::size_t> read = ReadBack(platform, probe, start.data(), start.size(), 0);
  const Status closed = platform.Close(probe);
  if (!read.ok()) RaiseRefusal(platform, read.refusal(), TransferCode(read.refusal(), false), word, false);
  if (!closed.ok()) RaiseRefusal(platform, closed.refusal(), TransferCode(closed.refusal(), false), word, false);
  // A program cut short after its identifiers is protected as a whole one.
  const std::size_t got = std::min(read.value(), start.size());
  if (IsEditorFileStart(std::span<const char>(start.data(), got))) RaiseError(code::kFileAlreadyExists, word);
  return std::nullopt;
}

namespace {

// Looks at the file open under handle: 58 for a program, which is closed
// first, as the source that refuseSource refuses is.
OpenedUnlessProgram LookAt(Platform& platform, Handle handle, std::string_view word, const RefuseSource& refuseSource) {
  refuseSource(handle, platform.Identity(handle));
  std::array<char, kEditorFixedSpan> start{};
  const Outcome<std::size_t> read = ReadBack(platform, handle, start.data(), start.size(), 0);
  if (!read.ok()) {
    // The failed read is what is told; the look's close loses nothing.
    static_cast<void>(platform.Close(handle));
    RaiseRefusal(platform, read.refusal(), TransferCode(read.refusal(), false), word, false);
  }
  const std::size_t got = std::min(read.value(), start.size());
  if (IsEditorFileStart(std::span<const char>(start.data(), got))) {
    // The program found is what is told; the look's close loses nothing.
    static_cast<void>(platform.Close(handle));
    RaiseError(code::kFileAlreadyExists, word);
  }
  return {handle, false};
}

}  // namespace

OpenedUnlessProgram OpenUnlessProgram(Platform& platform, std::string_view word, const std::string& hostPath,
                                      const RefuseSource& refuseSource) {
  const Outcome<Handle> opened = platform.Open(hostPath, Access::kReadWrite, Spelling::kExact);
  if (!opened.ok()) {
    const Refusal& refusal = opened.refusal();
    const bool plain = refusal.hardware == HardwareFailure::kNone;
    return {std::nullopt, refusal.error == DosError::kFileNotFound && plain,
            refusal.extended == ExtendedReason::kSymbolicLink && plain};
  }
  return LookAt(platform, opened.value(), word, refuseSource);
}

OpenedUnlessProgram LookAtOpened(Platform& platform, const Outcome<Handle>& opened, std::string_view word,
                                 const RefuseSource& refuseSource) {
  if (!opened.ok()) {
    const Refusal& refusal = opened.refusal();
    if (refusal.error == DosError::kFileNotFound && refusal.hardware == HardwareFailure::kNone) return {std::nullopt, true};
    RaiseRefusal(platform, refusal, OpenCode(Role::kDestination, refusal, false), word, false);
  }
  return LookAt(platform, opened.value(), word, refuseSource);
}

}  // namespace gleantxt
