#pragma once
// A stretch of a disk source read in one positioned read, from which the
// small blocks that fall inside it are served. A block is served exactly as
// a read of its own would have filled it: the bytes up to the end of the
// file and no more; the file cannot change under it, since every run locks
// its source against writers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace gleantxt {

class SourceWindow {
 public:
  // Reads nothing and serves nothing until Reserve.
  SourceWindow() = default;

  // Makes room for a window of size bytes; false when there is no memory.
  bool Reserve(std::size_t size);
  std::size_t Size() const { return size_; }

  // The bytes of the block of size bytes at offset, as the window holds
  // them, when it holds them all, or holds the end of the file at or before
  // the block's end (then fewer, or none); nothing when the window must be
  // read first. They stay there until the window is read again.
  std::optional<std::span<const char>> Hold(std::int64_t offset, std::size_t size) const;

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
