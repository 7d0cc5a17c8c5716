#include "convert/TreeWrite.h"

#include <optional>

#include "files/HostFile.h"
#include "files/OldText.h"
#include "files/ProgramGuard.h"
#include "files/ProgramOutput.h"
#include "files/RefusalCodes.h"

namespace gleantxt {

namespace {

// Never over a program file, nor over a source of the run (a program too,
// told as the source it is); nor over a file that cannot be read, which
// may be one. The file looked at stays open, for its replacement to be
// checked against; nothing when it has gone meanwhile.
std::optional<Handle> KeepOldDestination(const TreeRun& run, const TreePlace& place) {
  std::optional<FileIdentity> there;
  try {
    const OpenedUnlessProgram opened =
        LookAtOpened(run.platform, run.platform.OpenIn(place.folder, place.name), place.shown,
                     [&there](Handle, const std::optional<FileIdentity>& identity) { there = identity; });
    return opened.handle;
  } catch (const Failure& failure) {
    const std::optional<std::string> source =
        failure.code == code::kFileAlreadyExists && there ? run.tree.SourceWithIdentity(*there) : std::nullopt;
    if (source) RaiseError(code::kFileAlreadyOpen, *source);
    throw;
  }
}

[[noreturn]] void Refused(Platform& platform, const Refusal& refusal, const std::string& shown) {
  RaiseRefusal(platform, refusal, TransferCode(refusal, false), shown, false);
}

// Closed before the move: Windows moves nothing over an open file.
void CloseOld(Platform& platform, std::optional<Handle>& old, const std::string& shown) {
  if (!old) return;
  const Status closed = platform.Close(*old);
  old.reset();
  if (!closed.ok()) Refused(platform, closed.refusal(), shown);
}

}  // namespace

TextWritten WriteTextAt(const TreeRun& run, const std::string& target, Handle permissionsFrom,
                        const std::function<bool(ParagraphStream&)>& convert) {
  Platform& platform = run.platform;
  run.tree.Make();
  std::optional<Handle> replacement;
  std::optional<Handle> old;
  TextWritten written;
  try {
    const TreePlace place = run.tree.PlaceOf(target);
    // The old text stays open, for the new one to be compared with as it
    // comes and for its replacement to be checked against.
    if (place.replaces) old = KeepOldDestination(run, place);
    std::optional<OldText> oldText;
    if (old) oldText.emplace(platform, *old, place.shown);
    const auto put = [&platform, &place, &replacement](std::string_view bytes) {
      const Outcome<std::size_t> accepted = platform.Write(*replacement, bytes.data(), bytes.size());
      if (!accepted.ok()) Refused(platform, accepted.refusal(), place.shown);
      if (accepted.value() < bytes.size()) RaiseError(code::kDiskFull, place.shown);
    };
    // Made at the first byte that differs from the old text, with the
    // part that agreed copied first.
    const auto differs = [&] {
      const Outcome<Handle> made = old ? platform.CreateReplacementIn(place.folder, place.name, *old)
                                       : platform.CreateNewIn(place.folder, place.name, permissionsFrom);
      if (!made.ok()) {
        RaiseRefusal(platform, made.refusal(), CreationCode(Role::kDestination, made.refusal()), place.shown, false);
      }
      replacement = made.value();
      if (oldText) oldText->CopyAgreed(put);
    };
    const auto write = [&](std::string_view bytes) {
      if (!replacement) {
        if (oldText && oldText->Agrees(bytes)) return;
        differs();
      }
      put(bytes);
    };
    ParagraphStream stream(run.form, write);
    written.damaged = !convert(stream);
    written.leftOut = stream.LeftOut();
    if (!replacement && oldText && oldText->Same()) {
      written.unchanged = true;
      CloseOld(platform, old, place.shown);
      return written;
    }
    if (!replacement) differs();
    CloseOld(platform, old, place.shown);
    const Status committed = platform.CommitReplacement(*replacement);
    replacement.reset();
    if (!committed.ok()) Refused(platform, committed.refusal(), place.shown);
    return written;
  } catch (...) {
    // The failure is what is told; the old text was only read.
    if (old) static_cast<void>(platform.Close(*old));
    if (replacement) platform.DiscardReplacement(*replacement);
    throw;
  }
}

bool WriteProgramAt(const TreeRun& run, const std::string& target, TextSource& text, const std::string& textShown) {
  run.tree.Make();
  const TreePlace place = run.tree.PlaceOf(target);
  return WriteProgramIn(run.platform, place.folder, place.name, place.shown, text, run.form, textShown,
                        place.replaces) == ProgramWritten::kUnchanged;
}

}  // namespace gleantxt
