// A thread's spare buffers: the same storage again for the next user of
// that size on the thread, never another thread's.

#include "text/SpareBuffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace gleantxt {
namespace {

TEST(SpareBufferTest, IsTheThreadsOwnForTheNextUserOfItsSize) {
  void* first = nullptr;
  {
    const SpareBuffer buffer(65536);
    first = buffer.get();
  }
  {
    const SpareBuffer again(65536);
    EXPECT_EQ(again.get(), first) << "kept for the next file";
    const SpareBuffer beside(65536);
    EXPECT_NE(beside.get(), first) << "one user at a time";
    const SpareBuffer other(8200);
    EXPECT_NE(other.get(), first) << "another size";
  }
  void* elsewhere = nullptr;
  std::thread([&elsewhere] {
    const SpareBuffer buffer(65536);
    elsewhere = buffer.get();
  }).join();
  EXPECT_NE(elsewhere, first) << "another thread's own";
}

}  // namespace
}  // namespace gleantxt
