#include "files/TextOutput.h"

#include "errors/Failure.h"
#include "files/HostFile.h"
#include "files/OldText.h"
#include "files/ProgramGuard.h"
#include "files/RefusalCodes.h"

namespace gleantxt {

namespace {

// Never over a program file, nor over a source of the run (a program too,
// told as the source it is); nor over a file that cannot be read, which
// may be one. The file looked at stays open, for its replacement to be
// checked against; nothing when it has gone meanwhile.
std::optional<Handle> KeepOld(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                              const SourceOfRun& sourceOfRun) {
  std::optional<FileIdentity> there;
  try {
    const OpenedUnlessProgram opened =
        LookAtOpened(platform, platform.OpenIn(folder, name), shown,
                     [&there](Handle, const std::optional<FileIdentity>& identity) { there = identity; });
    return opened.handle;
  } catch (const Failure& failure) {
    const std::optional<std::string> source =
        failure.code == code::kFileAlreadyExists && there ? sourceOfRun(*there) : std::nullopt;
    if (source) RaiseError(code::kFileAlreadyOpen, *source);
    throw;
  }
}

// The text being written, from its first byte that differs from the old
// text to its move into place.
class TextBeingWritten {
 public:
  TextBeingWritten(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                   std::optional<Handle> old, Handle permissionsFrom)
      : platform_(platform), folder_(folder), name_(name), shown_(shown), old_(old),
        permissionsFrom_(permissionsFrom) {
    if (!old_) return;
    try {
      oldText_.emplace(platform_, *old_, shown_);
    } catch (...) {
      static_cast<void>(platform_.Close(*old_));
      throw;
    }
  }
  ~TextBeingWritten() {
    // The failure is what is told; the old text was only read.
    if (old_) static_cast<void>(platform_.Close(*old_));
    if (replacement_) platform_.DiscardReplacement(*replacement_);
  }
  TextBeingWritten(const TextBeingWritten&) = delete;
  TextBeingWritten& operator=(const TextBeingWritten&) = delete;

  void Write(std::string_view bytes) {
    if (!replacement_) {
      if (oldText_ && oldText_->Agrees(bytes)) return;
      Differs();
    }
    Put(bytes);
  }

  // Whether the whole text is the old one, which is then left as it was.
  bool Same() { return !replacement_ && oldText_ && oldText_->Same(); }

  void CloseOld() {
    if (!old_) return;
    const Status closed = platform_.Close(*old_);
    old_.reset();
    if (!closed.ok()) Refused(closed.refusal());
  }

  void Commit() {
    if (!replacement_) Differs();
    // Closed before the move: Windows moves nothing over an open file.
    CloseOld();
    const Status committed = platform_.CommitReplacement(*replacement_);
    replacement_.reset();
    if (!committed.ok()) Refused(committed.refusal());
  }

 private:
  [[noreturn]] void Refused(const Refusal& refusal) {
    RaiseRefusal(platform_, refusal, TransferCode(refusal, false), shown_, false);
  }

  void Put(std::string_view bytes) {
    const Outcome<std::size_t> accepted = platform_.Write(*replacement_, bytes.data(), bytes.size());
    if (!accepted.ok()) Refused(accepted.refusal());
    if (accepted.value() < bytes.size()) RaiseError(code::kDiskFull, shown_);
  }

  // Made at the first byte that differs from the old text, with the part
  // that agreed copied first.
  void Differs() {
    const Outcome<Handle> made = old_ ? platform_.CreateReplacementIn(folder_, name_, *old_)
                                      : platform_.CreateNewIn(folder_, name_, permissionsFrom_);
    if (!made.ok()) {
      RaiseRefusal(platform_, made.refusal(), CreationCode(Role::kDestination, made.refusal()), shown_, false);
    }
    replacement_ = made.value();
    if (oldText_) oldText_->CopyAgreed([this](std::string_view bytes) { Put(bytes); });
  }

  Platform& platform_;
  Handle folder_;
  std::string_view name_;
  const std::string& shown_;
  std::optional<Handle> old_;
  Handle permissionsFrom_;
  std::optional<OldText> oldText_;
  std::optional<Handle> replacement_;
};

}  // namespace

TextWritten WriteTextIn(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                        bool mayExist, Handle permissionsFrom, LineForm form,
                        const std::function<bool(ParagraphStream&)>& convert, const SourceOfRun& sourceOfRun) {
  // The old text stays open, for the new one to be compared with as it
  // comes and for its replacement to be checked against.
  const std::optional<Handle> old = mayExist ? KeepOld(platform, folder, name, shown, sourceOfRun) : std::nullopt;
  TextBeingWritten text(platform, folder, name, shown, old, permissionsFrom);
  ParagraphStream stream(form, [&text](std::string_view bytes) { text.Write(bytes); });
  TextWritten written;
  written.damaged = !convert(stream);
  written.leftOut = stream.LeftOut();
  if (text.Same()) {
    written.unchanged = true;
    text.CloseOld();
  } else {
    text.Commit();
  }
  return written;
}

}  // namespace gleantxt
