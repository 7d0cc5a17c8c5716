#pragma once
// Where the complete lines of a destination end, counted in bytes of output
// from its start. When the disk takes a write-out only in part, the file is
// cut back to the last of these, so that it never ends inside a line.

#include <cstdint>
#include <vector>

namespace gleantxt {

class WholeLines {
 public:
  // A line end has been stored; offset is the output byte just past it.
  void LineEnded(std::int64_t offset) { pending_.push_back(offset); }
  // Every byte of output before total is on the disk.
  void WrittenOut(std::int64_t total);
  // The end of the last complete line among the first total bytes of
  // output; 0 when there is none.
  std::int64_t LastEndWithin(std::int64_t total) const;

 private:
  // The last line end known to be written out.
  std::int64_t written_ = 0;
  // The line ends of output not yet written out, in order; never more than
  // the output held back at once.
  std::vector<std::int64_t> pending_;
};

}  // namespace gleantxt
