#include "files/ProgramOutput.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "errors/Failure.h"
#include "errors/TextFaults.h"
#include "files/HostFile.h"
#include "files/ReadBack.h"
#include "files/RefusalCodes.h"
#include "format/EditorFormat.h"
#include "format/ProgramFile.h"
#include "format/TextParagraphs.h"

namespace gleantxt {

namespace {

// The paragraphs gathered before they are written. A program whose text
// is no longer goes out in one piece, its header first; a longer one as it
// is made, after room for its header, which is written last: past 16,383
// bytes of text the length field is four bytes wide, and the header's 40
// bytes are known but for what they state.
constexpr std::size_t kBatch = 256 * 1024;
static_assert(kBatch >= 16384);

// A handle closed however its scope is left. It is only ever read (the old
// file, compared), so its close loses nothing and is not looked at.
class OpenedFile {
 public:
  OpenedFile(Platform& platform, Handle handle) : platform_(platform), handle_(handle) {}
  ~OpenedFile() {
    if (handle_ >= 0) static_cast<void>(platform_.Close(handle_));
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  Handle handle() const { return handle_; }
  // Kept open beyond the scope, by the caller.
  Handle Release() {
    const Handle handle = handle_;
    handle_ = -1;
    return handle;
  }
  // Closed now, rather than when the scope is left.
  void Close() {
    if (handle_ >= 0) static_cast<void>(platform_.Close(handle_));
    handle_ = -1;
  }

 private:
  Platform& platform_;
  Handle handle_;
};

// A folder closed however its scope is left.
class OpenedFolder {
 public:
  OpenedFolder(Platform& platform, Handle handle) : platform_(platform), handle_(handle) {}
  ~OpenedFolder() { platform_.CloseFolder(handle_); }
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;
  Handle handle() const { return handle_; }

 private:
  Platform& platform_;
  Handle handle_;
};

// A replacement discarded unless it was committed.
class Replacement {
 public:
  Replacement(Platform& platform, Handle handle) : platform_(platform), handle_(handle) {}
  ~Replacement() {
    if (handle_) platform_.DiscardReplacement(*handle_);
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  Handle handle() const { return *handle_; }
  Status Commit() {
    const Handle handle = *handle_;
    handle_.reset();
    return platform_.CommitReplacement(handle);
  }

 private:
  Platform& platform_;
  std::optional<Handle> handle_;
};

void Refused(Platform& platform, const Refusal& refusal, const std::string& shown) {
  RaiseRefusal(platform, refusal, TransferCode(refusal, false), shown, false);
}

// A Program editor file already at the destination, open for reading: the
// program written is held against it as it goes, and where every byte is
// the same it is left as it is. Any other file there is refused (58).
class OldProgram {
 public:
  OldProgram(Platform& platform, Handle handle, const std::string& shown)
      : platform_(platform), file_(platform, handle), shown_(shown) {
    const Outcome<std::int64_t> length = platform.Size(handle);
    if (!length.ok()) Refused(platform, length.refusal(), shown);
    size_ = length.value();
    std::array<char, kEditorFixedSpan> start{};
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size_, start.size()));
    const Outcome<std::size_t> read = ReadBack(platform, handle, start.data(), wanted, 0);
    if (!read.ok()) Refused(platform, read.refusal(), shown);
    if (!IsEditorFileStart(std::span<const char>(start.data(), read.value()))) {
      RaiseError(code::kFileAlreadyExists, shown);
    }
  }

  Handle handle() const { return file_.handle(); }
  // Whether the old file holds these bytes at the offset; once it does not,
  // nothing more is read.
  void Compare(std::string_view bytes, std::int64_t offset) {
    if (!same_) return;
    if (offset + static_cast<std::int64_t>(bytes.size()) > size_) {
      same_ = false;
      return;
    }
    buffer_.resize(std::min<std::size_t>(bytes.size(), 256 * 1024));
    for (std::size_t done = 0; same_ && done < bytes.size();) {
      const std::size_t count = std::min(bytes.size() - done, buffer_.size());
      const Outcome<std::size_t> read =
          ReadBack(platform_, file_.handle(), buffer_.data(), count, offset + static_cast<std::int64_t>(done));
      if (!read.ok()) Refused(platform_, read.refusal(), shown_);
      same_ = read.value() == count && bytes.substr(done, count) == std::string_view(buffer_.data(), count);
      done += count;
    }
  }
  bool Same(std::int64_t size) const { return same_ && size == size_; }
  // Whether every byte compared so far agreed.
  bool StillSame() const { return same_; }
  // Hands its bytes from from to to, which agreed with the new program's,
  // to the sink: where the replacement begins with them.
  void CopyTo(std::int64_t from, std::int64_t to, const std::function<void(std::string_view)>& sink) {
    buffer_.resize(256 * 1024);
    for (std::int64_t done = from; done < to;) {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::int64_t>(to - done, static_cast<std::int64_t>(buffer_.size())));
      const Outcome<std::size_t> read = ReadBack(platform_, file_.handle(), buffer_.data(), wanted, done);
      if (!read.ok()) Refused(platform_, read.refusal(), shown_);
      // Cut meanwhile by another program: what it held is not known.
      if (read.value() != wanted) RaiseError(code::kPermissionDenied, shown_);
      sink(std::string_view(buffer_.data(), wanted));
      done += static_cast<std::int64_t>(wanted);
    }
  }
  // Closed before the move: Windows moves nothing over an open file.
  void Close() { file_.Close(); }

 private:
  Platform& platform_;
  OpenedFile file_;
  const std::string& shown_;
  std::int64_t size_ = 0;
  bool same_ = true;
  std::vector<char> buffer_;
};

void LookAt(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
            std::optional<OldProgram>& old) {
  const Outcome<Handle> opened = platform.OpenIn(folder, name);
  if (!opened.ok()) {
    if (opened.refusal().error == DosError::kFileNotFound) return;
    RaiseRefusal(platform, opened.refusal(), OpenCode(Role::kDestination, opened.refusal(), false), shown, false);
  }
  old.emplace(platform, opened.value(), shown);
}

// The program written to its replacement, byte after byte, and held against
// the old one as it goes.
class ProgramBeingWritten {
 public:
  ProgramBeingWritten(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                      std::optional<OldProgram>& old, Handle permissionsFrom)
      : platform_(platform), folder_(folder), name_(name), shown_(shown), old_(old), permissionsFrom_(permissionsFrom) {
    if (!old_) Make();
  }

  void Put(std::string_view bytes) {
    if (old_ && size_ >= headerRoom_) old_->Compare(bytes, size_);
    if (!replacement_ && old_->StillSame()) {
      size_ += static_cast<std::int64_t>(bytes.size());
      return;
    }
    if (!replacement_) Make();
    const Outcome<std::size_t> written = platform_.Write(replacement_->handle(), bytes.data(), bytes.size());
    Check(written, bytes.size());
    size_ += static_cast<std::int64_t>(bytes.size());
  }
  // Room for the header, which PutHeader fills at the end.
  void PutHeaderRoom() {
    headerRoom_ = kEditorHeaderSize;
    Put(std::string(kEditorHeaderSize, '\0'));
  }
  // The header, over the room left for it at the start.
  void PutHeader(std::string_view header) {
    if (old_) old_->Compare(header, 0);
    headerRoom_ = 0;
    if (!replacement_ && old_->StillSame()) return;
    if (!replacement_) Make();
    const Outcome<std::size_t> written = platform_.WriteAt(replacement_->handle(), header.data(), header.size(), 0);
    Check(written, header.size());
  }

  ProgramWritten Commit() {
    // The old file as it is, its date too, and nothing was made beside it.
    if (old_ && old_->Same(size_)) return ProgramWritten::kUnchanged;
    // Every byte agreed, but the old one goes on past the new one's end.
    if (!replacement_) Make();
    if (old_) old_->Close();
    const Status committed = replacement_->Commit();
    if (!committed.ok()) Refused(platform_, committed.refusal(), shown_);
    return ProgramWritten::kWritten;
  }

 private:
  // The replacement, made only once the program differs from the old one,
  // so that one that would not change leaves its folder as it was too; the
  // bytes held back so far agreed with the old one's, and are copied from
  // it. Where nothing was found, the program is made as a new file, which
  // never replaces one that appeared since, with its text's permissions as
  // cp gives them; one found is replaced only while the name still holds
  // it.
  void Make() {
    const Outcome<Handle> made = old_ ? platform_.CreateReplacementIn(folder_, name_, old_->handle())
                                      : platform_.CreateNewIn(folder_, name_, permissionsFrom_);
    if (!made.ok()) {
      RaiseRefusal(platform_, made.refusal(), CreationCode(Role::kDestination, made.refusal()), shown_, false);
    }
    replacement_.emplace(platform_, made.value());
    const auto put = [this](std::string_view bytes) {
      Check(platform_.Write(replacement_->handle(), bytes.data(), bytes.size()), bytes.size());
    };
    // The header's room, held back unread while its header is still to
    // come; once it has come and agreed, the old one's bytes are its own.
    const std::int64_t room = std::min(headerRoom_, size_);
    if (room > 0) put(std::string(static_cast<std::size_t>(room), '\0'));
    if (old_ && size_ > room) old_->CopyTo(room, size_, put);
  }

  void Check(const Outcome<std::size_t>& written, std::size_t count) {
    if (!written.ok()) Refused(platform_, written.refusal(), shown_);
    if (written.value() < count) RaiseError(code::kDiskFull, shown_);
  }

  Platform& platform_;
  Handle folder_;
  std::string name_;
  const std::string& shown_;
  std::optional<OldProgram>& old_;
  Handle permissionsFrom_;
  std::optional<Replacement> replacement_;
  std::int64_t size_ = 0;
  std::int64_t headerRoom_ = 0;
};

void Check(const std::optional<TextFault>& fault, const std::string& shown) {
  if (fault) throw TextFaultFailure(*fault, shown);
}

}  // namespace

ProgramImage ReadProgram(TextSource& source, LineForm form, const std::string& shown) {
  ProgramImage image;
  const std::size_t room = kEditorHeaderSize;
  image.bytes.reserve(room + static_cast<std::size_t>(source.SizeWhenOpened()) + 1 + FrameFor(0).tail.size());
  image.bytes.resize(room);
  TextToParagraphs paragraphs(form);
  source.CopyTo([&](std::string_view bytes) { Check(paragraphs.Feed(bytes, image.bytes), shown); });
  Check(paragraphs.Finish(image.bytes), shown);
  const ProgramFrame frame = FrameFor(image.bytes.size() - room);
  image.start = room - frame.head.size();
  image.bytes.replace(image.start, frame.head.size(), frame.head);
  image.bytes += frame.tail;
  return image;
}

ProgramWritten WriteProgramIn(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                              TextSource& source, LineForm form, const std::string& textShown, bool mayExist) {
  std::optional<OldProgram> old;
  if (mayExist) LookAt(platform, folder, name, shown, old);
  TextToParagraphs paragraphs(form);
  std::string batch;
  std::optional<ProgramBeingWritten> file;
  // A text from a pipe has no permissions of its own to pass on.
  const Handle permissionsFrom = source.Identity() ? source.handle() : -1;
  source.CopyTo([&](std::string_view bytes) {
    Check(paragraphs.Feed(bytes, batch), textShown);
    if (batch.size() < kBatch) return;
    if (!file) {
      file.emplace(platform, folder, name, shown, old, permissionsFrom);
      file->PutHeaderRoom();
    }
    file->Put(batch);
    batch.clear();
  });
  Check(paragraphs.Finish(batch), textShown);
  const ProgramFrame frame = FrameFor(paragraphs.Length());
  if (!file) {
    // A small program is made whole first.
    file.emplace(platform, folder, name, shown, old, permissionsFrom);
    file->Put(frame.head + batch + frame.tail);
    return file->Commit();
  }
  file->Put(batch + frame.tail);
  file->PutHeader(frame.head);
  return file->Commit();
}

ProgramWritten WriteProgram(Platform& platform, const std::string& path, const std::string& shown,
                            TextSource& source, LineForm form, const std::string& textShown) {
  // Reached from its folder, as a target tree's files are: a link at the
  // name is refused, never written through.
  // A folder named, or a folder of the name missing, is told as the DOS
  // form tells it of a text.
  const Outcome<EntryKind> kind = platform.KindOf(path);
  if (kind.ok() && (kind.value() == EntryKind::kFolder || kind.value() == EntryKind::kLinkToFolder)) {
    RaiseError(code::kIsAFolder, shown);
  }
  const std::size_t cut = path.find_last_of('/');
  const std::string folderPath = cut <= 2 ? path.substr(0, 2) + "/" : path.substr(0, cut);
  const Outcome<Handle> opened = platform.OpenFolder(folderPath);
  if (!opened.ok()) {
    const DosError error = opened.refusal().error;
    if ((error == DosError::kFileNotFound || error == DosError::kPathNotFound) &&
        opened.refusal().hardware == HardwareFailure::kNone) {
      RaiseError(code::kPathNotFound, shown);
    }
    RaiseRefusal(platform, opened.refusal(), OpenCode(Role::kDestination, opened.refusal(), false), shown, false);
  }
  const OpenedFolder folder(platform, opened.value());
  return WriteProgramIn(platform, folder.handle(), std::string_view(path).substr(cut + 1), shown, source, form,
                        textShown, true);
}

}  // namespace gleantxt
