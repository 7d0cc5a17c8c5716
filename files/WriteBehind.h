#pragma once
// A second thread that hands one gathered block to the platform while the
// next one is made. The kernel's copy of a block into a file costs about as
// much as reading and converting it; one after the other a run takes their
// sum, side by side it takes the longer of the two.
//
// One block is in flight at most: the next is handed over only once the
// last one's outcome has been taken (Wait), so the writes reach the file in
// the order a run without the thread makes them, and a failed one is seen
// before anything after it is written. What the outcome means is the
// destination's to decide, on its own thread; this thread only writes.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Platform.h"

namespace gleantxt {

// Hands count bytes to the platform as write-outs of step bytes each. The
// outcome is the first write's refusal, or the count the platform took:
// fewer than count when, after a write taken in part, a step was not taken
// whole, or when no more than one step was handed on.
Outcome<std::size_t> WriteOut(Platform& platform, Handle handle, const char* bytes, std::size_t count,
                              std::size_t step);

class WriteBehind {
 public:
  // Starts the thread, kept off the processor given (the maker's, which
  // goes on making blocks); throws std::system_error when the host gives
  // no thread.
  WriteBehind(Platform& platform, int makersProcessor);
  // Waits for the block in flight, then ends the thread.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Writes the bytes on the thread (WriteOut); they stay untouched until
  // Wait. Nothing may be in flight.
  void Start(Handle handle, const char* bytes, std::size_t count, std::size_t step);
  // The outcome of the block in flight, once it is written.
  Outcome<std::size_t> Wait();
  // Whether the block in flight is written, so that Wait would not wait.
  bool Written() const { return state_.load(std::memory_order_acquire) == kWritten; }
  // Whether Wait has had to sleep often: the thread does not get a
  // processor of its own (a busy machine) or the medium is slow, and the
  // run is better off writing on its one thread.
  bool Unsteady() const { return sleptInWait_ > kSleepsAllowed; }

 private:
  struct Block {
    Handle handle;
    const char* bytes;
    std::size_t count;
    std::size_t step;
  };
  enum State : std::uint32_t { kIdle, kStarted, kWritten, kEnding };
  static constexpr int kSleepsAllowed = 8;
  void Run();
  // Waits for one of two states; gives the one found, and counts a wait
  // that went to sleep.
  State AwaitEither(State one, State other, int* slept = nullptr);
  // Moves to the state, waking the other side if it sleeps.
  void Become(State state);

  Platform& platform_;
  // Handed over through the state: the block is the writer's from
  // kStarted, the outcome the file's from kWritten.
  Block block_{};
  std::optional<Outcome<std::size_t>> outcome_;
  int sleptInWait_ = 0;  // the maker's alone
  std::atomic<std::uint32_t> state_{kIdle};
  // Only for a side that sleeps: each change of state passes through the
  // lock, so a sleeper that found the old state is woken by the new one.
  std::mutex sleep_;
  std::condition_variable woken_;
  std::thread thread_;  // last: started once the rest is there
};

}  // namespace gleantxt
