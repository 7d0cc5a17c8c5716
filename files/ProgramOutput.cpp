#include "files/ProgramOutput.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "errors/Failure.h"
#include "errors/TextFaults.h"
#include "files/HostFile.h"
#include "files/RefusalCodes.h"
#include "format/EditorFormat.h"
#include "format/ProgramFile.h"
#include "format/TextParagraphs.h"

namespace gleantxt {

namespace {

// Whether the open file holds exactly these bytes.
bool Holds(Platform& platform, Handle handle, const std::string& shown, std::string_view program) {
  std::vector<char> buffer(std::min<std::size_t>(program.size(), 64 * 1024));
  for (std::int64_t offset = 0; !program.empty();) {
    const std::size_t count = std::min(program.size(), buffer.size());
    const Outcome<std::size_t> read = platform.ReadAt(handle, buffer.data(), count, offset);
    if (!read.ok()) RaiseRefusal(platform, read.refusal(), TransferCode(read.refusal(), false), shown, false);
    if (read.value() != count || program.substr(0, count) != std::string_view(buffer.data(), count)) return false;
    program.remove_prefix(count);
    offset += static_cast<std::int64_t>(count);
  }
  return true;
}

// A handle closed however its scope is left.
class OpenedFile {
 public:
  OpenedFile(Platform& platform, Handle handle) : platform_(platform), handle_(handle) {}
  ~OpenedFile() {
    if (handle_ >= 0) platform_.Close(handle_);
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
    if (handle_ >= 0) platform_.Close(handle_);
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

// What is at the path: nothing, a program with these bytes, or a program
// to replace; any other file is refused.
enum class There { kNothing, kSame, kProgram };

// What is at the name of the folder; a program there to replace stays open
// under old, for its replacement to be checked against.
There LookAt(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
             std::string_view program, std::optional<Handle>& old) {
  const Outcome<Handle> opened = platform.OpenIn(folder, name);
  if (!opened.ok()) {
    if (opened.refusal().error == DosError::kFileNotFound) return There::kNothing;
    RaiseRefusal(platform, opened.refusal(), OpenCode(Role::kDestination, opened.refusal(), false), shown, false);
  }
  OpenedFile file(platform, opened.value());
  const Outcome<std::int64_t> length = platform.Size(file.handle());
  if (!length.ok()) RaiseRefusal(platform, length.refusal(), TransferCode(length.refusal(), false), shown, false);
  std::array<char, kEditorFixedSpan> start{};
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length.value(), start.size()));
  const Outcome<std::size_t> read = platform.ReadAt(file.handle(), start.data(), wanted, 0);
  if (!read.ok()) RaiseRefusal(platform, read.refusal(), TransferCode(read.refusal(), false), shown, false);
  if (!IsEditorFileStart(std::span<const char>(start.data(), read.value()))) RaiseError(code::kFileAlreadyExists, shown);
  const bool same = length.value() == static_cast<std::int64_t>(program.size()) && Holds(platform, file.handle(), shown, program);
  if (same) return There::kSame;
  old = file.Release();
  return There::kProgram;
}

}  // namespace

ProgramImage ReadProgram(TextSource& source, LineForm form, const std::string& shown) {
  ProgramImage image;
  const std::size_t room = kEditorHeaderSize;
  image.bytes.reserve(room + static_cast<std::size_t>(source.SizeWhenOpened()) + 1 + FrameFor(0).tail.size());
  image.bytes.resize(room);
  source.CopyTo([&image](std::string_view bytes) { image.bytes += bytes; });
  if (const std::optional<TextFault> fault = ParagraphsInPlace(image.bytes, room, form)) {
    throw TextFaultFailure(*fault, shown);
  }
  const ProgramFrame frame = FrameFor(image.bytes.size() - room);
  image.start = room - frame.head.size();
  image.bytes.replace(image.start, frame.head.size(), frame.head);
  image.bytes += frame.tail;
  return image;
}

ProgramWritten WriteProgramIn(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                              std::string_view program, bool mayExist) {
  std::optional<Handle> looked;
  const There there = mayExist ? LookAt(platform, folder, name, shown, program, looked) : There::kNothing;
  if (there == There::kSame) return ProgramWritten::kUnchanged;
  OpenedFile old(platform, looked.value_or(-1));
  // Where nothing was found, the program is made as a new file, which never
  // replaces one that appeared since; one found is replaced only while the
  // name still holds it.
  const Outcome<Handle> made = there == There::kProgram ? platform.CreateReplacementIn(folder, name, old.handle())
                                                        : platform.CreateNewIn(folder, name, -1);
  if (!made.ok()) {
    RaiseRefusal(platform, made.refusal(), CreationCode(Role::kDestination, made.refusal()), shown, false);
  }
  Replacement replacement(platform, made.value());
  const Outcome<std::size_t> written = platform.Write(replacement.handle(), program.data(), program.size());
  if (!written.ok()) RaiseRefusal(platform, written.refusal(), TransferCode(written.refusal(), false), shown, false);
  if (written.value() < program.size()) RaiseError(code::kDiskFull, shown);
  // Closed before the move: Windows moves nothing over an open file.
  old.Close();
  const Status committed = replacement.Commit();
  if (!committed.ok()) {
    RaiseRefusal(platform, committed.refusal(), TransferCode(committed.refusal(), false), shown, false);
  }
  return ProgramWritten::kWritten;
}

ProgramWritten WriteProgram(Platform& platform, const std::string& path, const std::string& shown,
                            std::string_view program) {
  // Reached from its folder, as a target tree's files are: a link at the
  // name is refused, never written through.
  const std::size_t cut = path.find_last_of('/');
  const std::string folderPath = cut <= 2 ? path.substr(0, 2) + "/" : path.substr(0, cut);
  const Outcome<Handle> opened = platform.OpenFolder(folderPath);
  if (!opened.ok()) {
    RaiseRefusal(platform, opened.refusal(), OpenCode(Role::kDestination, opened.refusal(), false), shown, false);
  }
  const OpenedFolder folder(platform, opened.value());
  return WriteProgramIn(platform, folder.handle(), std::string_view(path).substr(cut + 1), shown, program, true);
}

}  // namespace gleantxt
