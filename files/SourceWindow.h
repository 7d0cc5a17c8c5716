#pragma once
// A stretch of a disk source read in one positioned read, from which the
// small blocks that fall inside it are served. A block is served exactly as
// a read of its own would have filled it: the bytes up to the end of the
// file and no more; the file cannot change under it, since every run locks
// its source against writers.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gleantxt {

class SourceWindow {
 public:
  // Reads nothing and serves nothing until Reserve.
  SourceWindow() = default;

  // Makes room for a window of size bytes; false when there is no memory.
  bool Reserve(std::size_t size);
  std::size_t Size() const { return size_; }

  // Where the window holds the bytes of the block of size bytes at offset,
  // their count set, when it holds them all, or holds the end of the file at
  // or before the block's end (then fewer, or none); null when the window
  // must be read first. They stay there until the window is read again.
  // (A pointer and a count, not a span in an optional: that came back
  // through memory, and its load waited for the stores.)
  const char* Hold(std::int64_t offset, std::size_t size, std::size_t& count) const {
    if (!valid_ || offset < start_) return nullptr;
    const auto from = static_cast<std::uint64_t>(offset - start_);
    const std::uint64_t end = from + size;
    if (end > filled_ && !holdsEnd_) return nullptr;
    count = from >= filled_ ? 0 : static_cast<std::size_t>((end < filled_ ? end : filled_) - from);
    return bytes_.get() + (from >= filled_ ? filled_ : from);
  }

  // Where a read of the whole window goes; Filled then says where it was
  // read from and how many bytes came back (fewer: the file ends there).
  char* Data() { return bytes_.get(); }
  void Filled(std::int64_t offset, std::size_t count);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::int64_t start_ = 0;
  std::size_t filled_ = 0;
  bool holdsEnd_ = false;
  bool valid_ = false;
};

}  // namespace gleantxt
