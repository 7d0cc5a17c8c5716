/*
 * Compares a new text with an old file by reading the file back at explicit offsets. Agrees
 * advances the offset up to which both match, Same looks for the file's end there, and CopyAgreed
 * replays what lies before it through the same buffer.
 */
#include "files/OldText.h"

#include <algorithm>

#include "files/HostFile.h"
#include "files/ReadBack.h"
#include "files/RefusalCodes.h"

namespace gleantxt {

OldText::OldText(Platform& platform, Handle old, std::string shown, std::size_t pieceSize)
    : platform_(platform), old_(old), shown_(std::move(shown)), pieceSize_(pieceSize) {}

std::optional<std::size_t> OldText::ReadAt(std::int64_t offset, std::size_t count) {
  if (!piece_) piece_.reset(new char[pieceSize_]);
  const Outcome<std::size_t> got = ReadBack(platform_, old_, piece_.get(), std::min(count, pieceSize_), offset);
  if (!got.ok()) return std::nullopt;
  return got.value();
}

bool OldText::Agrees(std::string_view bytes) {
  if (differs_) return false;
  std::int64_t at = agreed_;
  while (!bytes.empty()) {
    const std::optional<std::size_t> got = ReadAt(at, bytes.size());
    if (!got || *got == 0 || std::string_view(piece_.get(), *got) != bytes.substr(0, *got)) {
      differs_ = true;
      return false;
    }
    // A read cut short by the buffer size only shortens this round; the rest is compared next.
    bytes.remove_prefix(*got);
    at += static_cast<std::int64_t>(*got);
  }
  // Moved only when the whole call matched: with 100 bytes agreed, a 50-byte call differing at its
  // 20th leaves 100.
  agreed_ = at;
  return true;
}

// A refused read gives nullopt, unequal to 0, and so counts as a difference.
bool OldText::Same() {
  if (differs_) return false;
  // One byte more would be the old text's rest, which the new one lacks.
  differs_ = ReadAt(agreed_, 1) != std::optional<std::size_t>(0);
  return !differs_;
}

void OldText::CopyAgreed(const std::function<void(std::string_view)>& sink) {
  for (std::int64_t at = 0; at < agreed_;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(agreed_ - at, pieceSize_));
    // The buffer exists by now: agreed_ exceeds 0 only after ReadAt allocated it.
    const Outcome<std::size_t> got = ReadBack(platform_, old_, piece_.get(), wanted, at);
    if (!got.ok()) RaiseRefusal(platform_, got.refusal(), TransferCode(got.refusal(), false), shown_, false);
    // Another program cut the old file meanwhile: what agreed cannot be
    // had again, and that program is using it.
    if (got.value() < wanted) RaiseError(code::kPermissionDenied, shown_);
    sink(std::string_view(piece_.get(), wanted));
    at += static_cast<std::int64_t>(wanted);
  }
}

}  // namespace gleantxt
