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
  ~OpenedFile() { platform_.Close(handle_); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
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

There LookAt(Platform& platform, const std::string& path, const std::string& shown, std::string_view program) {
  const Outcome<Handle> opened = platform.Open(path, Access::kRead, Spelling::kExact);
  if (!opened.ok()) {
    if (opened.refusal().error == DosError::kFileNotFound) return There::kNothing;
    RaiseRefusal(platform, opened.refusal(), OpenCode(Role::kDestination, opened.refusal(), false), shown, false);
  }
  const OpenedFile file(platform, opened.value());
  const Outcome<std::int64_t> length = platform.Size(file.handle());
  if (!length.ok()) RaiseRefusal(platform, length.refusal(), TransferCode(length.refusal(), false), shown, false);
  std::array<char, kEditorFixedSpan> start{};
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length.value(), start.size()));
  const Outcome<std::size_t> read = platform.ReadAt(file.handle(), start.data(), wanted, 0);
  if (!read.ok()) RaiseRefusal(platform, read.refusal(), TransferCode(read.refusal(), false), shown, false);
  if (!IsEditorFileStart(std::span<const char>(start.data(), read.value()))) RaiseError(code::kFileAlreadyExists, shown);
  const bool same = length.value() == static_cast<std::int64_t>(program.size()) && Holds(platform, file.handle(), shown, program);
  const There there = same ? There::kSame : There::kProgram;
  return there;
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

ProgramWritten WriteProgram(Platform& platform, const std::string& path, const std::string& shown,
                            std::string_view program, bool mayExist) {
  const There there = mayExist ? LookAt(platform, path, shown, program) : There::kNothing;
  if (there == There::kSame) return ProgramWritten::kUnchanged;
  // Where nothing was found, the program is made as a new file, which never
  // replaces one that appeared since.
  const Outcome<Handle> made =
      there == There::kProgram ? platform.CreateReplacement(path) : platform.CreateNew(path);
  if (!made.ok()) {
    RaiseRefusal(platform, made.refusal(), CreationCode(Role::kDestination, made.refusal()), shown, false);
  }
  Replacement replacement(platform, made.value());
  const Outcome<std::size_t> written = platform.Write(replacement.handle(), program.data(), program.size());
  if (!written.ok()) RaiseRefusal(platform, written.refusal(), TransferCode(written.refusal(), false), shown, false);
  if (written.value() < program.size()) RaiseError(code::kDiskFull, shown);
  const Status committed = replacement.Commit();
  if (!committed.ok()) {
    RaiseRefusal(platform, committed.refusal(), TransferCode(committed.refusal(), false), shown, false);
  }
  return ProgramWritten::kWritten;
}

}  // namespace gleantxt
