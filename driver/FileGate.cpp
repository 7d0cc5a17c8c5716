#include "driver/FileGate.h"

#include <algorithm>

namespace gleantxt {

// Sequentially consistent throughout: a waiter counts itself in waiting_
// before it looks at the count inside, and one leaving lowers that count
// before it looks at waiting_, so that one of the two always sees the other.
bool FileGate::TryEnter(Pass& pass) {
  std::uint64_t state = state_.load();
  while (Inside(state) < allowed_.load()) {
    if (state_.compare_exchange_weak(state, state + kOneInside + kOneEntry)) {
      pass = {Inside(state) > 0, Entries(state + kOneEntry)};
      return true;
    }
  }
  return false;
}

FileGate::Pass FileGate::Enter() {
  Pass pass;
  if (TryEnter(pass)) return pass;
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  freed_.wait(lock, [this, &pass] { return TryEnter(pass); });
  --waiting_;
  return pass;
}

void FileGate::Leave() {
  state_ -= kOneInside;
  if (waiting_.load() == 0) return;
  // Taken and let go, so that a waiter between its look and its wait gets
  // the notice.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  freed_.notify_one();
}

bool FileGate::Narrow(const Pass& pass) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t state = state_.load();
  const std::size_t inside = Inside(state);
  const std::size_t allowed = allowed_.load();
  // Others may have left since they held the files this one lacked: what
  // counts is whether any was there while it tried.
  const bool shared = pass.shared || inside > 1 || Entries(state) != pass.entries;
  if (!shared) {
    allowed_ = 1;
    return false;
  }
  // One fewer than were inside, or than were allowed where they have left.
  const std::size_t fewer = inside > 1 ? inside - 1 : allowed - 1;
  allowed_ = std::max<std::size_t>(1, std::min(allowed - 1, fewer));
  return true;
}

}  // namespace gleantxt
