#include "files/ProgramOutput.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "errors/Failure.h"
#include "files/HostFile.h"
#include "files/RefusalCodes.h"
#include "format/EditorFormat.h"
#include "format/ProgramFile.h"
#include "format/TextParagraphs.h"

namespace gleantxt {

namespace {

std::string Where(const std::string& shown, const TextFault& fault) {
  std::string where = shown + ", line " + std::to_string(fault.line);
  if (fault.column > 0) where += ", column " + std::to_string(fault.column);
  return where;
}

std::string CharacterName(char32_t character) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string digits;
  for (unsigned value = static_cast<unsigned>(character); value != 0 || digits.size() < 4; value >>= 4) {
    digits.insert(digits.begin(), kDigits[value & 0x0F]);
  }
  return "U+" + digits;
}

// The program's bytes in the order they go out.
std::array<std::string_view, 3> Pieces(const ProgramFrame& frame, std::string_view paragraphs) {
  return {frame.head, paragraphs, frame.tail};
}

// Whether the open file holds exactly these bytes.
bool Holds(Platform& platform, Handle handle, const std::string& shown, const std::array<std::string_view, 3>& pieces) {
  std::vector<char> buffer(64 * 1024);
  std::int64_t offset = 0;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::size_t count = std::min(piece.size(), buffer.size());
      const Outcome<std::size_t> read = platform.ReadAt(handle, buffer.data(), count, offset);
      if (!read.ok()) RaiseRefusal(platform, read.refusal(), TransferCode(read.refusal(), false), shown, false);
      if (read.value() != count || piece.substr(0, count) != std::string_view(buffer.data(), count)) return false;
      piece.remove_prefix(count);
      offset += static_cast<std::int64_t>(count);
    }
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

There LookAt(Platform& platform, const std::string& path, const std::string& shown,
             const std::array<std::string_view, 3>& pieces, std::int64_t size) {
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
  const There there = length.value() == size && Holds(platform, file.handle(), shown, pieces) ? There::kSame : There::kProgram;
  return there;
}

}  // namespace

std::string ReadWholeText(TextSource& source) {
  std::string text;
  source.CopyTo([&text](std::string_view bytes) { text += bytes; });
  return text;
}

std::string ParagraphsOf(std::string_view text, LineForm form, const std::string& shown) {
  std::string paragraphs;
  const std::optional<TextFault> fault = AppendParagraphs(text, form, paragraphs);
  if (!fault) return paragraphs;
  switch (fault->kind) {
    case TextFault::Kind::kNotUtf8:
      RaiseError(code::kNotUtf8, Where(shown, *fault));
    case TextFault::Kind::kNoByte:
      RaiseError(code::kNoPsionCharacter, CharacterName(fault->character) + ", " + Where(shown, *fault));
    case TextFault::Kind::kTextEndFirst:
      RaiseError(code::kNoPsionCharacter, CharacterName(0x01) + " at a line's start, " + Where(shown, *fault));
    case TextFault::Kind::kTooLong:
      break;
  }
  RaiseError(code::kTextTooLong, Where(shown, *fault));
}

ProgramWritten WriteProgram(Platform& platform, const std::string& path, const std::string& shown,
                            std::string_view paragraphs, bool mayExist) {
  const ProgramFrame frame = FrameFor(paragraphs.size());
  const std::array<std::string_view, 3> pieces = Pieces(frame, paragraphs);
  const auto size = static_cast<std::int64_t>(frame.head.size() + paragraphs.size() + frame.tail.size());
  const There there = mayExist ? LookAt(platform, path, shown, pieces, size) : There::kNothing;
  if (there == There::kSame) return ProgramWritten::kUnchanged;
  // Where nothing was found, the program is made as a new file, which never
  // replaces one that appeared since.
  const Outcome<Handle> made =
      there == There::kProgram ? platform.CreateReplacement(path) : platform.CreateNew(path);
  if (!made.ok()) {
    RaiseRefusal(platform, made.refusal(), CreationCode(Role::kDestination, made.refusal()), shown, false);
  }
  Replacement replacement(platform, made.value());
  for (std::string_view piece : pieces) {
    const Outcome<std::size_t> written = platform.Write(replacement.handle(), piece.data(), piece.size());
    if (!written.ok()) RaiseRefusal(platform, written.refusal(), TransferCode(written.refusal(), false), shown, false);
    if (written.value() < piece.size()) RaiseError(code::kDiskFull, shown);
  }
  const Status committed = replacement.Commit();
  if (!committed.ok()) {
    RaiseRefusal(platform, committed.refusal(), TransferCode(committed.refusal(), false), shown, false);
  }
  return ProgramWritten::kWritten;
}

}  // namespace gleantxt
