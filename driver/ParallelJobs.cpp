#include "driver/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gleantxt {

namespace {

// How often the waiting thread tells the progress when no job is taken.
constexpr std::chrono::milliseconds kProgressInterval{100};

}  // namespace

void RunInOrder(const InOrderJobs& jobs) {
  const auto progress = [&jobs](std::size_t done, std::size_t last) {
    if (jobs.progress) jobs.progress(done, last);
  };
  const std::size_t workers = std::min<std::size_t>(std::max(jobs.threads, 1U), jobs.count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < jobs.count; ++i) {
      jobs.job(i);
      jobs.taken(i);
      progress(i + 1, i);
    }
    return;
  }
  const auto started = [&jobs](std::size_t k) { return jobs.startOrder.empty() ? k : jobs.startOrder[k]; };
  constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
  std::atomic<std::size_t> next{0};
  // A worker wakes the calling thread only for the job it waits for, not
  // for each one done: a wake-up costs both threads a trip through the
  // kernel.
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[jobs.count]);
  for (std::size_t i = 0; i < jobs.count; ++i) done[i].store(false, std::memory_order_relaxed);
  std::atomic<std::size_t> waitedFor{kNobody};
  std::atomic<std::size_t> doneCount{0};
  std::atomic<std::size_t> lastDone{0};
  std::mutex mutex;
  std::condition_variable finished;
  const auto work = [&] {
    for (std::size_t k = next++; k < jobs.count; k = next++) {
      const std::size_t i = started(k);
      jobs.job(i);
      lastDone.store(i, std::memory_order_relaxed);
      doneCount.fetch_add(1, std::memory_order_relaxed);
      // Both this store and the load after it, and the waiting thread's
      // store of waitedFor and its load of done, are sequentially
      // consistent: one of the two always sees the other's.
      done[i].store(true);
      if (waitedFor.load() == i) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.notify_one();
      }
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);
  for (std::size_t i = 0; i < jobs.count; ++i) {
    if (!done[i].load()) {
      waitedFor.store(i);
      std::unique_lock<std::mutex> lock(mutex);
      while (!finished.wait_for(lock, kProgressInterval, [&] { return done[i].load(); })) {
        lock.unlock();
        progress(doneCount.load(std::memory_order_relaxed), lastDone.load(std::memory_order_relaxed));
        lock.lock();
      }
      lock.unlock();
      waitedFor.store(kNobody);
    }
    jobs.taken(i);
    progress(doneCount.load(std::memory_order_relaxed), lastDone.load(std::memory_order_relaxed));
  }
}

unsigned ProcessorCount() { return std::max(std::thread::hardware_concurrency(), 1U); }

}  // namespace gleantxt
