#pragma once
// A text compared with the file it would replace as the text comes, a
// piece at a time, so that a text whose bytes would not change is never
// written: the old file keeps its inode and its times, and a make, rsync or
// cloud sync sees nothing changed. Nothing of the text is held: where it
// first differs, the part that agreed is read again from the old file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

class OldText {
 public:
  // The old file, open for reading (its handle stays the caller's); a
  // refused read while the part that agreed is copied names shown.
  // Reads it in pieces of up to pieceSize bytes.
  OldText(Platform& platform, Handle old, std::string shown, std::size_t pieceSize = kLargePiece);

  // As large as the pieces a source is read in: few calls for a long text.
  static constexpr std::size_t kLargePiece = 65536;

  // Whether these bytes are the old file's next ones. Once a piece differs,
  // this and every later piece do; the bytes that agreed are those before
  // the first piece that differed.
  bool Agrees(std::string_view bytes);
  // After the whole text: whether it agreed to the end and the old file
  // ends there too.
  bool Same();
  // Hands the old file's bytes that agreed to the sink, in pieces.
  void CopyAgreed(const std::function<void(std::string_view)>& sink);

 private:
  // Reads up to count bytes from offset into the piece buffer; nothing
  // when the read is refused, which makes the texts differ: the new one is
  // then written as ever.
  std::optional<std::size_t> ReadAt(std::int64_t offset, std::size_t count);

  Platform& platform_;
  Handle old_;
  std::string shown_;
  std::int64_t agreed_ = 0;
  bool differs_ = false;
  std::size_t pieceSize_;
  std::unique_ptr<char[]> piece_;
};

}  // namespace gleantxt
