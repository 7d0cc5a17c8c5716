#pragma once
// How many conversions hold their files at once. As many as run, until the
// host will open no more files for the process (a low `ulimit -n`); from
// then on fewer, down to one, so that a run with many jobs slows down
// rather than fails where one job at a time would have gone through.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace gleantxt {

class FileGate {
 public:
  explicit FileGate(std::size_t most) : allowed_(most < 1 ? 1 : most) {}

  // Waits for a place among those that hold files.
  void Enter();
  void Leave();
  // Called by one inside that ran out of files: fewer at once from now on.
  // True when it was not alone, so that trying again with fewer holding
  // files may go through; alone, it never will.
  bool Narrow();

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t allowed_;
  std::size_t inside_ = 0;
};

}  // namespace gleantxt
