// Fewer conversions at once once the host runs out of files: the one that
// ran out waits for a place among fewer, and one alone is told it is.

#include "driver/FileGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace gleantxt {
namespace {

TEST(FileGateTest, OneAloneIsToldThatFewerWillNotHelp) {
  FileGate gate(4);
  gate.Enter();
  EXPECT_FALSE(gate.Narrow());
  gate.Leave();
}

TEST(FileGateTest, NarrowingLeavesRoomForOneFewerThanWereInside) {
  FileGate gate(4);
  gate.Enter();
  gate.Enter();
  gate.Enter();
  EXPECT_TRUE(gate.Narrow());  // three inside: two from now on
  gate.Leave();
  // Two inside still: a third waits until one leaves.
  std::atomic<bool> entered{false};
  std::thread third([&] {
    gate.Enter();
    entered = true;
    gate.Leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  gate.Leave();
  third.join();
  EXPECT_TRUE(entered);
  gate.Leave();
}

}  // namespace
}  // namespace gleantxt
