// Jobs on many threads, their results taken in order: every job runs once,
// and the order they are taken in is the jobs' own whatever the threads do.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "driver/ParallelJobs.h"

namespace gleantxt {
namespace {

TEST(ParallelJobsTest, TakesEveryJobOnceInItsOrderForAnyNumberOfThreads) {
  for (const unsigned threads : {1U, 2U, 16U, 200U}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{150}}) {
      std::vector<std::atomic<int>> runs(count);
      std::vector<std::size_t> taken;
      RunInOrder(
          count, threads,
          [&runs](std::size_t i) {
            // Early jobs finish last, so taking in order has to wait.
            if (i < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++runs[i];
          },
          [&runs, &taken](std::size_t i) {
            EXPECT_EQ(runs[i].load(), 1) << "taken before its job was done";
            taken.push_back(i);
          });
      ASSERT_EQ(taken.size(), count) << threads << " threads";
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(taken[i], i);
      for (const auto& run : runs) EXPECT_EQ(run.load(), 1);
    }
  }
}

TEST(ParallelJobsTest, RunsJobsAtOnceWhenGivenThreads) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  RunInOrder(
      8, 4,
      [&](std::size_t) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --running;
      },
      [](std::size_t) {});
  EXPECT_GT(most.load(), 1);
  EXPECT_LE(most.load(), 4);
}

}  // namespace
}  // namespace gleantxt
