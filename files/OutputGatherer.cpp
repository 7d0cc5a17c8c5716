#include "files/OutputGatherer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gleantxt {

bool OutputGatherer::Reserve(std::size_t limit) {
  // The bytes past the limit take what Extend allows past the count.
  bytes_.reset(new (std::nothrow) char[limit + kCopyAhead]);
  limit_ = bytes_ ? limit : 0;
  size_ = 0;
  return bytes_ != nullptr;
}

void OutputGatherer::Drop(char byte) {
  char* const begin = bytes_.get();
  char* const first = static_cast<char*>(std::memchr(begin, byte, size_));
  if (first == nullptr) return;
  size_ = static_cast<std::size_t>(std::remove(first, begin + size_, byte) - begin);
}

Outcome<std::size_t> OutputGatherer::HandOn(Platform& platform, Handle handle, std::size_t step, std::size_t count) {
  count = std::min(count, size_);
  if (count == 0) return std::size_t{0};
  const Outcome<std::size_t> first = platform.Write(handle, bytes_.get(), count);
  if (!first.ok()) return first;
  std::size_t taken = std::min(first.value(), count);
  // The rest of the write-out the platform stopped in, then whole ones,
  // until one is not taken whole. A hand-on of one write-out was that
  // write-out, taken in part.
  while (taken < count && count > step) {
    const std::size_t piece = std::min(count - taken, step - taken % step);
    const Outcome<std::size_t> more = platform.Write(handle, bytes_.get() + taken, piece);
    if (!more.ok()) break;
    taken += std::min(more.value(), piece);
    if (more.value() < piece) break;
  }
  if (taken == count) {
    std::memmove(bytes_.get(), bytes_.get() + count, size_ - count);
    size_ -= count;
  }
  return taken;
}

}  // namespace gleantxt
