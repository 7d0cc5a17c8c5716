#include "files/WriteBehind.h"

#include <algorithm>
#include <chrono>

namespace gleantxt {

Outcome<std::size_t> WriteOut(Platform& platform, Handle handle, const char* bytes, std::size_t count,
                              std::size_t step) {
  if (count == 0) return std::size_t{0};
  const Outcome<std::size_t> first = platform.Write(handle, bytes, count);
  if (!first.ok()) return first;
  std::size_t taken = std::min(first.value(), count);
  // The rest of the write-out the platform stopped in, then whole ones,
  // until one is not taken whole. A hand-on of one write-out was that
  // write-out, taken in part.
  while (taken < count && count > step) {
    const std::size_t piece = std::min(count - taken, step - taken % step);
    const Outcome<std::size_t> more = platform.Write(handle, bytes + taken, piece);
    if (!more.ok()) break;
    taken += std::min(more.value(), piece);
    if (more.value() < piece) break;
  }
  return taken;
}

namespace {

// A block takes some tens of microseconds to write or to make, and a thread
// put to sleep between two of them takes as long again to wake (a trip
// through the host's scheduler, and out of a virtual machine): each side
// waits awake first, for some three blocks' time, and sleeps only when the
// other is held up (a slow disk, a source slow to read, a busy machine that
// took the other's processor: 0.5 ms awake measured the same on an idle
// machine, and only burnt more of a busy one's). No pause
// instruction in the loop: a virtual machine's host takes a run of them
// for a processor with nothing to do and lends it to another.
constexpr auto kAwake = std::chrono::microseconds(50);
constexpr int kTurnsBetweenLooks = 256;

}  // namespace

WriteBehind::WriteBehind(Platform& platform, int makersProcessor)
    : platform_(platform), thread_([this, makersProcessor] {
        platform_.KeepOffProcessor(makersProcessor);
        Run();
      }) {}

WriteBehind::~WriteBehind() {
  // A block handed over is written before the end.
  if (state_.load(std::memory_order_acquire) == kStarted) AwaitEither(kWritten, kWritten);
  Become(kEnding);
  thread_.join();
}

WriteBehind::State WriteBehind::AwaitEither(State one, State other) {
  const auto until = std::chrono::steady_clock::now() + kAwake;
  const auto found = [this, one, other] {
    const auto now = static_cast<State>(state_.load(std::memory_order_acquire));
    return now == one || now == other;
  };
  for (int turn = 1; !found(); ++turn) {
    if (turn % kTurnsBetweenLooks != 0 || std::chrono::steady_clock::now() < until) continue;
    std::unique_lock<std::mutex> guard(sleep_);
    woken_.wait(guard, found);
  }
  return static_cast<State>(state_.load(std::memory_order_acquire));
}

void WriteBehind::Become(State state) {
  state_.store(state, std::memory_order_release);
  { const std::lock_guard<std::mutex> passed(sleep_); }
  woken_.notify_all();
}

void WriteBehind::Start(Handle handle, const char* bytes, std::size_t count, std::size_t step) {
  block_ = Block{handle, bytes, count, step};
  outcome_.reset();
  Become(kStarted);
}

Outcome<std::size_t> WriteBehind::Wait() {
  AwaitEither(kWritten, kWritten);
  const Outcome<std::size_t> outcome = *outcome_;
  state_.store(kIdle, std::memory_order_relaxed);
  return outcome;
}

void WriteBehind::Run() {
  while (AwaitEither(kStarted, kEnding) == kStarted) {
    outcome_ = WriteOut(platform_, block_.handle, block_.bytes, block_.count, block_.step);
    Become(kWritten);
  }
}

}  // namespace gleantxt
