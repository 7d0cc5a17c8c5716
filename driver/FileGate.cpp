#include "driver/FileGate.h"

#include <algorithm>

namespace gleantxt {

FileGate::Pass FileGate::Enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return inside_ < allowed_; });
  const bool shared = inside_ > 0;
  ++inside_;
  return {shared, ++entries_};
}

void FileGate::Leave() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    --inside_;
  }
  freed_.notify_one();
}

bool FileGate::Narrow(const Pass& pass) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Others may have left since they held the files this one lacked: what
  // counts is whether any was there while it tried.
  const bool shared = pass.shared || inside_ > 1 || entries_ != pass.entries;
  if (!shared) {
    allowed_ = 1;
    return false;
  }
  // One fewer than were inside, or than were allowed where they have left.
  const std::size_t fewer = inside_ > 1 ? inside_ - 1 : allowed_ - 1;
  allowed_ = std::max<std::size_t>(1, std::min(allowed_ - 1, fewer));
  return true;
}

}  // namespace gleantxt
