#pragma once
// Jobs run on several threads, their results taken in the jobs' own order:
// what a run shows and ends with is then the same however many threads ran
// it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace gleantxt {

struct InOrderJobs {
  std::size_t count = 0;
  unsigned threads = 1;
  // The order the jobs start in, when it is not their own: jobs that would
  // contend for one thing (a folder) can be kept apart. Empty: 0, 1, 2...
  std::span<const std::size_t> startOrder;
  // Runs on a worker thread; must not throw.
  std::function<void(std::size_t)> job;
  // Runs on the calling thread for each job in order, as soon as that job
  // and every one before it are done.
  std::function<void(std::size_t)> taken;
  // Runs on the calling thread after each job taken, and now and then while
  // it waits: how many jobs are done in all, and the last one done.
  std::function<void(std::size_t, std::size_t)> progress;
};

// Runs every job, up to `threads` at once; with one thread every job runs on
// the calling thread, in its own order.
void RunInOrder(const InOrderJobs& jobs);

// Threads kept for many batches of jobs in turn, so that a run of many
// batches starts them once. Run is RunInOrder on them (on the calling
// thread alone where the pool has fewer than two, or the jobs ask for one).
class InOrderPool {
 public:
  explicit InOrderPool(unsigned threads);
  ~InOrderPool();
  InOrderPool(const InOrderPool&) = delete;
  InOrderPool& operator=(const InOrderPool&) = delete;

  void Run(const InOrderJobs& jobs);
  // Run in two halves, so that the calling thread may do work of its own
  // while the workers run the jobs: Start hands them out, Finish takes
  // the results of the batch started first and not yet finished, in
  // order. A batch may be started while another runs: the workers go on
  // to its jobs once every job of the one before is taken, so that none
  // waits for the last jobs of a batch to end; each is finished in the
  // order started. The jobs must stay as they are until their Finish
  // returns. Where Run would run them on the calling thread, and no batch
  // runs, Start does it all, and says so: false, no Finish to follow.
  bool Start(const InOrderJobs& jobs);
  void Finish();

 private:
  struct Batch;
  void Work();
  // The first batch started with a job no worker has taken; nullptr if
  // none. Under mutex_.
  Batch* WithJobsLeft() const;

  std::mutex mutex_;
  std::condition_variable started_;   // a batch to work on, or the end
  std::condition_variable finished_;  // a job waited for done, or a worker idle
  bool stopping_ = false;
  // Started and not yet finished, in the order started.
  std::deque<std::unique_ptr<Batch>> running_;
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

// The number of processors, at least 1.
unsigned ProcessorCount();

}  // namespace gleantxt
