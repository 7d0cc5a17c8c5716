#include "driver/FileGate.h"

namespace gleantxt {

// Sequentially consistent throughout: a waiter counts itself in waiting_
// before it looks at inside_, and one leaving lowers inside_ before it looks
// at waiting_, so that one of the two always sees the other.
bool FileGate::TryEnter() {
  std::size_t inside = inside_.load();
  while (inside < allowed_.load()) {
    if (inside_.compare_exchange_weak(inside, inside + 1)) return true;
  }
  return false;
}

void FileGate::Enter() {
  if (TryEnter()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  freed_.wait(lock, [this] { return TryEnter(); });
  --waiting_;
}

void FileGate::Leave() {
  --inside_;
  if (waiting_.load() == 0) return;
  // Taken and let go, so that a waiter between its look and its wait gets
  // the notice.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  freed_.notify_one();
}

bool FileGate::Narrow() {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t inside = inside_.load();
  if (inside <= 1) {
    allowed_ = 1;
    return false;
  }
  // The others inside held the files this one lacked: one fewer than now.
  allowed_ = inside - 1;
  return true;
}

}  // namespace gleantxt
