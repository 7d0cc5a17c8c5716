#include "driver/FileGate.h"

namespace gleantxt {

void FileGate::Enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return inside_ < allowed_; });
  ++inside_;
}

void FileGate::Leave() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    --inside_;
  }
  freed_.notify_one();
}

bool FileGate::Narrow() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (inside_ <= 1) {
    allowed_ = 1;
    return false;
  }
  // The others inside held the files this one lacked: one fewer than now.
  allowed_ = inside_ - 1;
  return true;
}

}  // namespace gleantxt
