#pragma once
// How many conversions hold their files at once. As many as run, until the
// host will open no more files for the process (a low `ulimit -n`); from
// then on fewer, down to one, so that a run with many jobs slows down
// rather than fails where one job at a time would have gone through.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace gleantxt {

class FileGate {
 public:
  // At most 65,535 at once (-j goes to 1,024).
  explicit FileGate(std::size_t most) : allowed_(std::clamp<std::size_t>(most, 1, (kOneEntry - 1))) {}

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

  // How many are inside (the low bits) and how many entries there have been
  // (the rest), in one word: an entry takes its place and its number at
  // once. Taken one after the other, one that came in first could take its
  // number after another that came in beside it, and be told later that it
  // had been alone all along.
  static constexpr unsigned kInsideBits = 16;
  static constexpr std::uint64_t kOneInside = 1;
  static constexpr std::uint64_t kOneEntry = std::uint64_t{1} << kInsideBits;
  static std::size_t Inside(std::uint64_t state) { return static_cast<std::size_t>(state & (kOneEntry - 1)); }
  static std::uint64_t Entries(std::uint64_t state) { return state >> kInsideBits; }

  std::mutex mutex_;
  std::condition_variable freed_;
  std::atomic<std::size_t> allowed_;
  std::atomic<std::uint64_t> state_{0};
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace gleantxt
