// Jobs on many threads, their results taken in order: every job runs once,
// and the order they are taken in is the jobs' own, whatever order they
// start in and whatever the threads do.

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
      // Started from the last: taking in order has to wait for each.
      std::vector<std::size_t> backwards;
      for (std::size_t i = count; i > 0; --i) backwards.push_back(i - 1);
      std::size_t lastDone = 0;
      InOrderJobs jobs;
      jobs.count = count;
      jobs.threads = threads;
      jobs.startOrder = backwards;
      jobs.job = [&runs](std::size_t i) {
        if (i < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++runs[i];
      };
      jobs.taken = [&runs, &taken](std::size_t i) {
        EXPECT_EQ(runs[i].load(), 1) << "taken before its job was done";
        taken.push_back(i);
      };
      jobs.progress = [&](std::size_t done, std::size_t last) {
        EXPECT_GE(done, taken.size());
        EXPECT_LE(done, count);
        EXPECT_EQ(runs[last].load(), 1);
        lastDone = done;
      };
      RunInOrder(jobs);
      EXPECT_EQ(lastDone, count);
      ASSERT_EQ(taken.size(), count) << threads << " threads";
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(taken[i], i);
      for (const auto& run : runs) EXPECT_EQ(run.load(), 1);
    }
  }
}

TEST(ParallelJobsTest, RunsJobsAtOnceWhenGivenThreads) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  InOrderJobs jobs;
  jobs.count = 8;
  jobs.threads = 4;
  jobs.job = [&](std::size_t) {
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
  };
  jobs.taken = [](std::size_t) {};
  RunInOrder(jobs);
  EXPECT_GT(most.load(), 1);
  EXPECT_LE(most.load(), 4);
}

}  // namespace
}  // namespace gleantxt
