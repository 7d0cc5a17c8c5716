#include "driver/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(jobs.count, 0);
  std::size_t doneCount = 0;
  std::size_t lastDone = 0;
  const auto work = [&] {
    for (std::size_t k = next++; k < jobs.count; k = next++) {
      const std::size_t i = started(k);
      jobs.job(i);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        done[i] = 1;
        ++doneCount;
        lastDone = i;
      }
      finished.notify_one();
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);
  for (std::size_t i = 0; i < jobs.count; ++i) {
    std::size_t count = 0;
    std::size_t last = 0;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      const bool ready = finished.wait_for(lock, kProgressInterval, [&] { return done[i] != 0; });
      count = doneCount;
      last = lastDone;
      lock.unlock();
      if (ready) break;
      progress(count, last);
    }
    jobs.taken(i);
    progress(count, last);
  }
}

unsigned ProcessorCount() { return std::max(std::thread::hardware_concurrency(), 1U); }

}  // namespace gleantxt
