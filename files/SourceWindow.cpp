/*
 * Allocates the window and records what each read filled, for Hold to judge by.
 */
#include "files/SourceWindow.h"

#include <algorithm>
#include <new>

namespace gleantxt {

bool SourceWindow::Reserve(std::size_t size) {
  bytes_.reset(new (std::nothrow) char[size]);
  size_ = bytes_ ? size : 0;
  valid_ = false;
  return bytes_ != nullptr;
}

void SourceWindow::Filled(std::int64_t offset, std::size_t count) {
  start_ = offset;
  filled_ = std::min(count, size_);
  // 100 bytes in a window of 4096 mean the end; 4096 do not.
  holdsEnd_ = filled_ < size_;
  valid_ = true;
}

}  // namespace gleantxt
