#pragma once
// A large buffer that its thread keeps for the next file once this one is
// done with it. A run of many files reads and converts each of them on a
// worker: taken from the heap and given back for every file, the buffers
// of 15 workers landed at a different place of their heaps each time, and
// each worker's heap came to hold twice the pages that one file touches.
// Kept, a buffer is the same pages from the first file to the last, and no
// file costs the heap a call.

#include <cstddef>

namespace gleantxt {

class SpareBuffer {
 public:
  // The thread's spare of exactly this many bytes, or a new one. Its bytes
  // are whatever its last user left.
  explicit SpareBuffer(std::size_t size);
  // Kept as a spare of the thread it goes on, where that thread has room
  // for one more; else given back to the heap.
  ~SpareBuffer();
  SpareBuffer(SpareBuffer&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
  SpareBuffer(const SpareBuffer&) = delete;
  SpareBuffer& operator=(const SpareBuffer&) = delete;
  SpareBuffer& operator=(SpareBuffer&&) = delete;

  // Storage from operator new, aligned for any scalar, so that it holds
  // bytes or words alike.
  void* get() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace gleantxt
