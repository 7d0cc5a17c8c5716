#include "driver/ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace gleantxt {

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job,
                const std::function<void(std::size_t)>& taken) {
  const std::size_t workers = std::min<std::size_t>(std::max(threads, 1U), count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      job(i);
      taken(i);
    }
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(count, 0);
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      job(i);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        done[i] = 1;
      }
      finished.notify_one();
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[i] != 0; });
    }
    taken(i);
  }
}

unsigned ProcessorCount() { return std::max(std::thread::hardware_concurrency(), 1U); }

}  // namespace gleantxt
