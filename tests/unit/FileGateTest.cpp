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
  const FileGate::Pass alone = gate.Enter();
  EXPECT_FALSE(gate.Narrow(alone));
  gate.Leave();
}

// Those that held the files it lacked may have left before it was told.
TEST(FileGateTest, OneThatSharedTriesAgainWhenTheOthersHaveLeft) {
  FileGate gate(4);
  const FileGate::Pass enteredAlone = gate.Enter();
  const FileGate::Pass enteredBeside = gate.Enter();
  gate.Leave();
  // Alone now, but another came in while it tried.
  EXPECT_TRUE(gate.Narrow(enteredAlone));
  gate.Leave();
  gate.Enter();
  // Alone now, but another was there when it came in.
  EXPECT_TRUE(gate.Narrow(enteredBeside));
  gate.Leave();
}

TEST(FileGateTest, NarrowingLeavesRoomForOneFewerThanWereInside) {
  FileGate gate(4);
  gate.Enter();
  gate.Enter();
  const FileGate::Pass third = gate.Enter();
  EXPECT_TRUE(gate.Narrow(third));  // three inside: two from now on
  gate.Leave();
  // Two inside still: a third waits until one leaves.
  std::atomic<bool> entered{false};
  std::thread another([&] {
    gate.Enter();
    entered = true;
    gate.Leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  gate.Leave();
  another.join();
  EXPECT_TRUE(entered);
  gate.Leave();
}

}  // namespace
}  // namespace gleantxt
