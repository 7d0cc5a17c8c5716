#include "files/TextSource.h"

#include <algorithm>
#include <array>

#include "files/HostFile.h"
#include "format/EditorBytes.h"
#include "format/ParagraphRun.h"
#include "files/RefusalCodes.h"

namespace gleantxt {

namespace {

// Large reads cost few calls; a pipe's writer fills one in a few turns.
constexpr std::size_t kPieceSize = 65536;

}  // namespace

TextSource::TextSource(Platform& platform, const std::string& path, Spelling spelling, std::string shown)
    : platform_(platform), shown_(std::move(shown)) {
  // A name the host takes for a port or its console would be read for
  // ever: refused before anything opens it, as the DOS form refuses it.
  const ReservedName reserved = platform_.ReservedNameOf(path);
  if (reserved == ReservedName::kPort || reserved == ReservedName::kConsole) RaiseError(code::kIllegalRole, shown_);
  const Outcome<Handle> opened = platform_.Open(path, Access::kRead, spelling);
  if (!opened.ok()) RaiseRefusal(platform_, opened.refusal(), OpenCode(Role::kSource, opened.refusal(), false), shown_, false);
  handle_ = opened.value();
  open_ = true;
  disk_ = !platform_.IsCharacterDevice(handle_);
  if (!disk_) return;
  // Locked only where another run can be writing it: a run writes in place
  // only a file of several names, and replaces any other whole, by a move
  // that leaves the file read here as it was. A lock on each source of a
  // tree was one call in ten.
  if (platform_.LinkCount(handle_) > 1) {
    const Status locked = platform_.Lock(handle_, LockMode::kShared);
    if (!locked.ok()) Refused(locked.refusal(), TransferCode(locked.refusal(), false));
  }
  // The size its open found: a change since, before the lock or after it,
  // is found by the check of the size at the end.
  const Outcome<std::int64_t> size = platform_.OpenedSize(handle_);
  if (!size.ok()) Refused(size.refusal(), TransferCode(size.refusal(), false));
  length_ = size.value();
  identity_ = platform_.Identity(handle_);
  positioned_ = true;
}

TextSource::TextSource(Platform& platform, Handle handle, std::string shown)
    : platform_(platform), shown_(std::move(shown)), handle_(handle), open_(true) {
  disk_ = !platform_.IsCharacterDevice(handle_);
  if (disk_) {
    const Outcome<std::int64_t> size = platform_.Size(handle_);
    if (size.ok()) length_ = size.value();
    identity_ = platform_.Identity(handle_);
  }
}

TextSource::TextSource(Platform& platform, Pull pull, std::string shown)
    : platform_(platform), shown_(std::move(shown)), pull_(std::move(pull)) {}

TextSource::~TextSource() {
  // Left open only by a failure, which is the one told; a source is only
  // read, so its close loses nothing.
  if (open_) static_cast<void>(platform_.Close(handle_));
}

void TextSource::Refused(const Refusal& refusal, ErrorCode code) {
  // The refusal is what is told; a source's close loses nothing.
  static_cast<void>(platform_.Close(handle_));
  open_ = false;
  RaiseRefusal(platform_, refusal, code, shown_, !disk_);
}

std::string_view TextSource::ReadPiece() {
  if (ended_) return {};
  // A disk file's rest, when it is shorter than a piece, is asked for
  // exactly, so that no read is spent on finding its end: a file that grows
  // meanwhile fails the check of its size at the end. A size of 0 may be a
  // file the host cannot size beforehand, read as any other.
  const std::int64_t rest = length_ - read_;
  const bool lastPiece = disk_ && !toEnd_ && length_ > 0 && rest < static_cast<std::int64_t>(kPieceSize);
  const std::size_t wanted = lastPiece ? static_cast<std::size_t>(std::max<std::int64_t>(rest, 0)) : kPieceSize;
  // Not cleared first: a read fills what is used of it.
  if (!piece_) piece_.emplace(kPieceSize);
  std::size_t count = 0;
  if (pull_) {
    // A pull may give less than asked before its end: only nothing ends it.
    for (std::size_t got = 1; count < wanted && got > 0; count += got) {
      got = std::min(pull_(Piece() + count, wanted - count), wanted - count);
    }
  } else if (wanted > 0) {
    count = ReadInto(Piece(), wanted, read_);
  }
  // Fewer bytes than asked for come only at the end of the data.
  ended_ = lastPiece || count < wanted;
  read_ += static_cast<std::int64_t>(count);
  return {Piece(), count};
}

std::size_t TextSource::ReadInto(char* buffer, std::size_t count, std::int64_t at) {
  const Outcome<std::size_t> got =
      positioned_ ? platform_.ReadAt(handle_, buffer, count, at) : platform_.Read(handle_, buffer, count);
  if (!got.ok()) Refused(got.refusal(), TransferCode(got.refusal(), !disk_));
  return std::min(got.value(), count);
}

std::int64_t TextSource::LastParagraphEnd(std::int64_t from, std::int64_t to) {
  // The first piece is at hand; only a longer file is read again.
  if (to <= read_) {
    const auto start = static_cast<std::size_t>(from);
    return from + static_cast<std::int64_t>(PastLastParagraphEnd(first_.data() + start, static_cast<std::size_t>(to - from)));
  }
  const SpareBuffer spare(kPieceSize);
  char* const piece = static_cast<char*>(spare.get());
  while (to > from) {
    const auto size = static_cast<std::size_t>(std::min<std::int64_t>(to - from, kPieceSize));
    const std::size_t got = ReadInto(piece, size, to - static_cast<std::int64_t>(size));
    // A file cut short meanwhile: its end is found by the check of its size.
    if (got < size) return from;
    if (const std::size_t past = PastLastParagraphEnd(piece, size)) return to - static_cast<std::int64_t>(size - past);
    to -= static_cast<std::int64_t>(size);
  }
  return from;
}

std::optional<EditorText> TextSource::ReadHeader() {
  // The first piece holds the header, and most programs whole.
  first_ = ReadPiece();
  // Bytes past the end of a short file read as 0x00, as a block read fills
  // them.
  std::array<char, kEditorHeaderSize> header{};
  std::copy_n(first_.begin(), std::min(first_.size(), header.size()), header.begin());
  return FindEditorText(header);
}

bool TextSource::ConvertTo(ParagraphStream& stream, const EditorText& text) {
  const std::int64_t start = text.position - 1;
  // No text runs further than a length field can state: a file looked at
  // from its end needs no byte past that, and a pipe is read no further.
  const std::int64_t longest = start + kLongestText;
  const std::int64_t whole = positioned_ ? LastParagraphEnd(start, std::clamp(length_, start, longest)) : 0;
  if (positioned_) stream.WholeUpTo(static_cast<std::uint64_t>(whole - start));
  std::string_view piece = first_.substr(std::min(first_.size(), static_cast<std::size_t>(start)));
  while (!piece.empty()) {
    const bool past = read_ > longest;
    if (past) piece.remove_suffix(static_cast<std::size_t>(std::min<std::int64_t>(read_ - longest, piece.size())));
    if (!stream.Feed(piece) || past) break;
    piece = ReadPiece();
  }
  // A text that has not ended where the longest can end, in a source that
  // goes on, is refused before its last lines: their paragraph is no
  // program's.
  bool overlong = false;
  if (!stream.TextEnded()) {
    if (positioned_) {
      char next = 0;
      overlong = length_ > longest && !(ReadInto(&next, 1, whole) == 1 && next == kTextEnd);
    } else {
      overlong = static_cast<std::int64_t>(stream.Fed()) == kLongestText && read_ > longest;
    }
  }
  stream.Finish();
  if (overlong) RaiseError(code::kTextTooLong, shown_);
  // A pipe is read to its end, so that its writer is not cut off and its
  // length is known.
  if (!disk_) {
    while (!ReadPiece().empty()) {
    }
    length_ = read_;
  } else {
    const Outcome<std::int64_t> size = platform_.Size(handle_);
    if (!size.ok()) Refused(size.refusal(), TransferCode(size.refusal(), false));
    if (size.value() != length_) RaiseError(code::kSourceChanged, shown_);
  }
  return HoldsWholeText(text, length_);
}

void TextSource::CopyTo(const std::function<void(std::string_view)>& sink) {
  // A copy is all the data, as cat gives it, also what was added since the
  // size was taken.
  toEnd_ = true;
  if (!first_.empty()) ended_ = false;
  for (std::string_view piece = first_; !piece.empty(); piece = ReadPiece()) sink(piece);
}

void TextSource::Close() {
  if (!open_) return;
  open_ = false;
  const Status closed = platform_.Close(handle_);
  if (!closed.ok()) RaiseRefusal(platform_, closed.refusal(), TransferCode(closed.refusal(), !disk_), shown_, !disk_);
}

}  // namespace gleantxt
