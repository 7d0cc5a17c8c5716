/*
 * Gathers output bytes in one buffer and writes them from its front, swapping in an equally large
 * second buffer when a block must stay put while the next is gathered.
 */
#include "files/OutputGatherer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "files/WriteBehind.h"

namespace gleantxt {

bool OutputGatherer::Reserve(std::size_t limit) {
  // The bytes past the limit take what Extend allows past the count.
  bytes_.reset(new (std::nothrow) char[limit + kCopyAhead]);
  // The old spare was sized by the previous limit, so ReserveSpare has to make it anew.
  spare_.reset();
  spareSize_ = 0;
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
  const Outcome<std::size_t> taken = WriteOut(platform, handle, bytes_.get(), count, step);
  if (taken.ok() && taken.value() == count) {
    // With 1536 held and 512 taken, 1024 bytes move down over themselves, which memcpy would not
    // allow.
    std::memmove(bytes_.get(), bytes_.get() + count, size_ - count);
    size_ -= count;
  }
  return taken;
}

bool OutputGatherer::ReserveSpare() {
  if (!spare_) spare_.reset(new (std::nothrow) char[limit_ + kCopyAhead]);
  spareSize_ = 0;
  return spare_ != nullptr;
}

void OutputGatherer::PutAside() {
  // Needs a successful ReserveSpare first: without it bytes_ turns null while limit_ still
  // promises room.
  std::swap(bytes_, spare_);
  spareSize_ = size_;
  size_ = 0;
}

void OutputGatherer::TakeBack() {
  std::swap(bytes_, spare_);
  size_ = spareSize_;
  spareSize_ = 0;
}

}  // namespace gleantxt
