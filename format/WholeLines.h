#pragma once
// Where the complete lines of a destination end, counted in bytes of output
// from its start. When the disk takes a write-out only in part, the file is
// cut back to the last of these, so that it never ends inside a line.
//
// A line is noted for each paragraph, so noting one is a single bit set:
// one bit for each byte of the output not yet written out, set where a line
// ends.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace gleantxt {

// Where line ends are noted for a sweep of output: the bit of its first
// byte, in words of which every bit from it on is clear. No words: nothing
// is noted.
struct LineEndBits {
  std::uint64_t* words = nullptr;
  std::size_t bit = 0;
};

class WholeLines {
 public:
  // Notes nothing until Reserve.
  WholeLines() = default;

  // Makes room for the line ends of up to span bytes of output past what is
  // written out, forgetting every line end noted; false without the memory.
  bool Reserve(std::size_t span);
  // Makes room for up to span bytes past what is written out, keeping what
  // is noted; false, and nothing changed, without the memory.
  bool Widen(std::size_t span);
  // A line end has been stored; offset is the output byte just past it, at
  // most span bytes past what is written out.
  void LineEnded(std::int64_t offset) {
    const auto bit = static_cast<std::size_t>(offset - base_ - 1);
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  // Notes line ends given in order, each word of bits stored once, when the
  // next line ends past it: the many lines of a block cost no store each.
  class InOrder {
   public:
    explicit InOrder(WholeLines& lines) : lines_(lines), base_(lines.base_) {}
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;
    ~InOrder() { Store(); }
    void LineEnded(std::int64_t offset) {
      const auto bit = static_cast<std::size_t>(offset - base_ - 1);
      if (bit / 64 != word_) {
        Store();
        word_ = bit / 64;
      }
      bits_ |= std::uint64_t{1} << (bit % 64);
    }

   private:
    void Store() {
      if (bits_ == 0) return;
      lines_.bits_[word_] |= bits_;
      bits_ = 0;
    }
    WholeLines& lines_;
    const std::int64_t base_;
    std::size_t word_ = 0;
    std::uint64_t bits_ = 0;
  };

  // The bits of the output from offset on, for line ends noted in a sweep
  // that sets the bit of each line end's last byte: the output stored since
  // the last line noted.
  LineEndBits From(std::int64_t offset) { return {bits_.get(), static_cast<std::size_t>(offset - base_)}; }

  // Every byte of output before total is on the disk. No line end is noted
  // at or past end, so only the bits before it need to move.
  void WrittenOut(std::int64_t total, std::int64_t end = std::numeric_limits<std::int64_t>::max());
  // The end of the last complete line among the first total bytes of
  // output; 0 when there is none.
  std::int64_t LastEndWithin(std::int64_t total) const;

 private:
  // The bit of the last line end among the first count bits, or -1.
  std::int64_t LastBitBelow(std::size_t count) const;

  // Every byte of output before base_ is written out; bit i stands for the
  // byte at base_ + i.
  std::int64_t base_ = 0;
  // The last line end known to be written out.
  std::int64_t written_ = 0;
  std::unique_ptr<std::uint64_t[]> bits_;
  std::size_t words_ = 0;
};

}  // namespace gleantxt
