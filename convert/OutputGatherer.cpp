#include "convert/OutputGatherer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gleantxt {

bool OutputGatherer::Reserve(std::size_t limit) {
  bytes_.reset(new (std::nothrow) char[limit]);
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

Outcome<std::size_t> OutputGatherer::HandOn(Platform& platform, Handle handle, std::size_t step) {
  if (size_ == 0) return std::size_t{0};
  const Outcome<std::size_t> first = platform.Write(handle, bytes_.get(), size_);
  if (!first.ok()) return first;
  std::size_t taken = std::min(first.value(), size_);
  // The rest of the write-out the platform stopped in, then whole ones,
  // until one is not taken whole. A holding of one write-out was that
  // write-out, taken in part.
  while (taken < size_ && size_ > step) {
    const std::size_t count = std::min(size_ - taken, step - taken % step);
    const Outcome<std::size_t> more = platform.Write(handle, bytes_.get() + taken, count);
    if (!more.ok()) break;
    taken += std::min(more.value(), count);
    if (more.value() < count) break;
  }
  if (taken == size_) size_ = 0;
  return taken;
}

}  // namespace gleantxt
