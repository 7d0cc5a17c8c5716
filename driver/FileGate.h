#pragma once
// How many conversions hold their files at once. As many as run, until the
// host will open no more files for the process (a low `ulimit -n`); from
// then on fewer, down to one, so that a run with many jobs slows down
// rather than fails where one job at a time would have gone through.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace gleantxt {

class FileGate {
 public:
  explicit FileGate(std::size_t most) : allowed_(most < 1 ? 1 : most) {}

  // What one inside may have shared the host's files with: others inside
  // when it entered, and the entries until then.
  struct Pass {
    bool shared = false;
    std::uint64_t entries = 0;
  };

  // Waits for a place among those that hold files.
  Pass Enter();
  void Leave();
  // Called by one inside that ran out of files: fewer at once from now on.
  // True when others held files while it tried, so that trying again with
  // fewer may go through; alone all along, it never will.
  bool Narrow(const Pass& pass);

 private:
  // A place taken without the lock while there is one: each conversion
  // enters and leaves once for every file, and with a conversion on every
  // processor a lock taken twice a file had them wait for each other. The
  // lock is for those that wait and for narrowing.
  bool TryEnter(Pass& pass);

  std::mutex mutex_;
  std::condition_variable freed_;
  std::atomic<std::size_t> allowed_;
  std::atomic<std::size_t> inside_{0};
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace gleantxt
