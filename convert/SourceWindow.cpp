/*
 * Serves small positioned reads from one larger read kept in memory, which Filled must describe
 * before Serve copies anything.
 */
#include "convert/SourceWindow.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gleantxt {

bool SourceWindow::Reserve(std::size_t size) {
  bytes_.reset(new (std::nothrow) char[size]);
  size_ = bytes_ ? size : 0;
  valid_ = false;
  return bytes_ != nullptr;
}

std::optional<std::size_t> SourceWindow::Serve(std::int64_t offset, std::span<char> buffer) const {
  if (!valid_ || offset < start_) return std::nullopt;
  const auto from = static_cast<std::uint64_t>(offset - start_);
  const std::uint64_t end = from + buffer.size();
  if (end > filled_ && !holdsEnd_) return std::nullopt;
  // With 100 bytes filled, a 50-byte block starting 80 in gets 20; one starting at 100 gets 0.
  const std::size_t count = from >= filled_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(end, filled_) - from);
  if (count > 0) std::memcpy(buffer.data(), bytes_.get() + from, count);
  return count;
}

void SourceWindow::Filled(std::int64_t offset, std::size_t count) {
  start_ = offset;
  filled_ = std::min(count, size_);
  // A count equal to the window's size leaves the file's end unknown.
  holdsEnd_ = filled_ < size_;
  valid_ = true;
}

}  // namespace gleantxt
