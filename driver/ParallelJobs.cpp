#include "driver/ParallelJobs.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace gleantxt {

namespace {

// How often the waiting thread tells the progress when no job is taken.
constexpr std::chrono::milliseconds kProgressInterval{100};

constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

}  // namespace

// One batch of jobs while it runs: the workers take its jobs in the start
// order, the calling thread takes their results in their own order.
struct InOrderPool::Batch {
  explicit Batch(const InOrderJobs& given) : jobs(given), done(new std::atomic<bool>[given.count]) {
    for (std::size_t i = 0; i < jobs.count; ++i) done[i].store(false, std::memory_order_relaxed);
  }
  const InOrderJobs& jobs;
  std::atomic<std::size_t> next{0};
  // A worker wakes the calling thread only for the job it waits for, not
  // for each one done: a wake-up costs both threads a trip through the
  // kernel.
  std::unique_ptr<std::atomic<bool>[]> done;
  std::atomic<std::size_t> waitedFor{kNobody};
  std::atomic<std::size_t> doneCount{0};
  std::atomic<std::size_t> lastDone{0};
  std::size_t active = 0;  // workers on it, under the pool's mutex
};

InOrderPool::InOrderPool(unsigned threads) {
  if (threads <= 1) return;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    // A host that starts no more threads (a process limit, too little
    // memory for a stack) leaves the run with fewer at once; with none,
    // the calling thread does every job itself.
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

InOrderPool::~InOrderPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  workers_.clear();  // joined
}

InOrderPool::Batch* InOrderPool::WithJobsLeft() const {
  for (const std::unique_ptr<Batch>& batch : running_) {
    if (batch->next.load() < batch->jobs.count) return batch.get();
  }
  return nullptr;
}

void InOrderPool::Work() {
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || (batch = WithJobsLeft()) != nullptr; });
      if (stopping_) return;
      ++batch->active;
    }
    for (std::size_t k = batch->next++; k < batch->jobs.count; k = batch->next++) {
      const std::size_t i = batch->jobs.startOrder.empty() ? k : batch->jobs.startOrder[k];
      batch->jobs.job(i);
      batch->lastDone.store(i, std::memory_order_release);
      batch->doneCount.fetch_add(1, std::memory_order_release);
      // This store and the load after it, and the waiting thread's store
      // of waitedFor and its load of done, are sequentially consistent:
      // one of the two always sees the other's.
      batch->done[i].store(true);
      if (batch->waitedFor.load() == i) {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_all();
      }
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --batch->active;
    }
    finished_.notify_all();
  }
}

void InOrderPool::Run(const InOrderJobs& jobs) {
  if (Start(jobs)) Finish();
}

bool InOrderPool::Start(const InOrderJobs& jobs) {
  // With a batch running, even a job alone waits its turn: its result is
  // taken after that batch's.
  const bool alone = workers_.empty() || std::max(jobs.threads, 1U) <= 1 || jobs.count <= 1;
  if (alone && running_.empty()) {
    for (std::size_t i = 0; i < jobs.count; ++i) {
      jobs.job(i);
      jobs.taken(i);
      if (jobs.progress) jobs.progress(i + 1, i);
    }
    return false;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_.push_back(std::make_unique<Batch>(jobs));
  }
  started_.notify_all();
  return true;
}

void InOrderPool::Finish() {
  Batch* first = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (running_.empty()) return;
    first = running_.front().get();
  }
  Batch& batch = *first;
  const InOrderJobs& jobs = batch.jobs;
  const auto progress = [&jobs](std::size_t done, std::size_t last) {
    if (jobs.progress) jobs.progress(done, last);
  };
  const auto told = [&batch] {
    return std::pair{batch.doneCount.load(std::memory_order_acquire), batch.lastDone.load(std::memory_order_acquire)};
  };
  for (std::size_t i = 0; i < jobs.count; ++i) {
    if (!batch.done[i].load()) {
      batch.waitedFor.store(i);
      std::unique_lock<std::mutex> lock(mutex_);
      while (!finished_.wait_for(lock, kProgressInterval, [&] { return batch.done[i].load(); })) {
        lock.unlock();
        const auto [count, last] = told();
        progress(count, last);
        lock.lock();
      }
      lock.unlock();
      batch.waitedFor.store(kNobody);
    }
    jobs.taken(i);
    const auto [count, last] = told();
    progress(count, last);
  }
  // Every job is done, so none is left for a worker to come to it for; no
  // worker may look at the batch once it is gone.
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&batch] { return batch.active == 0; });
  running_.pop_front();
}

void RunInOrder(const InOrderJobs& jobs) {
  InOrderPool pool(static_cast<unsigned>(std::min<std::size_t>(std::max(jobs.threads, 1U), jobs.count)));
  pool.Run(jobs);
}

unsigned ProcessorCount() { return std::max(std::thread::hardware_concurrency(), 1U); }

}  // namespace gleantxt
