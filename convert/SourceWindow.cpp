/*
 * Serves small blocks from one larger read: Reserve makes room, the caller reads and reports
 * through Filled, then Hold answers from it.
 */
#include "convert/SourceWindow.h"

#include <algorithm>
#include <new>

namespace gleantxt {

bool SourceWindow::Reserve(std::size_t size) {
  bytes_.reset(new (std::nothrow) char[size]);
  size_ = bytes_ ? size : 0;
  valid_ = false;
  return bytes_ != nullptr;
}

std::optional<std::span<const char>> SourceWindow::Hold(std::int64_t offset, std::size_t size) const {
  if (!valid_ || offset < start_) return std::nullopt;
  const auto from = static_cast<std::uint64_t>(offset - start_);
  const std::uint64_t end = from + size;
  if (end > filled_ && !holdsEnd_) return std::nullopt;
  if (from >= filled_) return std::span<const char>();
  // With 100 bytes filled up to the file's end, 20 bytes asked for at 90 give 10.
  return std::span<const char>(bytes_.get() + from, static_cast<std::size_t>(std::min<std::uint64_t>(end, filled_) - from));
}

void SourceWindow::Filled(std::int64_t offset, std::size_t count) {
  start_ = offset;
  filled_ = std::min(count, size_);
  // A file ending exactly at the window's edge leaves this false, so a block past it needs another
  // read.
  holdsEnd_ = filled_ < size_;
  valid_ = true;
}

}  // namespace gleantxt
