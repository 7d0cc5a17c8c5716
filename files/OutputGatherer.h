#pragma once
// A destination's output on its way to the platform, gathered into large
// writes.
//
// The file layer's rules stay those of 512-byte write-outs to a disk file
// and of single bytes to a device: the first write-out, and with it the cut,
// comes with the 513th byte of output, and a write-out that the disk takes
// only in part ends the run with 61 and the cut back to whole lines. What
// changes is only how often the platform is called: the write-outs (or
// device bytes, 0x1A taken out) are held here and handed on together, up to
// the limit at a time. The file layer hands on what is held before the
// source is closed, before any message and at the close, and on a terminal
// at each line end; a failure of the gathered write is then reported as the
// failure that came first, as a failure of the first of its write-outs
// would have been. Nothing is handed on before a read of the source: the
// source is a disk file (a pipe is read from a copy), so no read waits for
// another program, and the reader of a pipe gets the text as fast in large
// writes as in small ones.
//
// After a write that the platform takes only in part, the rest goes on in
// steps of one write-out (512 bytes, or one byte to a device) until a step
// is not taken whole; that step then ends the run as the short write-out
// would have. So a disk that fills keeps as much as it keeps under 512-byte
// writes, and a limit that depends on the file's length (a quota, a largest
// file size) stops at the same byte.
//
// Differences from handing on each write-out at once, and why they are
// acceptable:
// - On a full disk the count of whole lines kept can differ on some file
//   systems, which take more or less of a large write than of the small ones
//   it stands for. The 512-byte cadence buys no exact figure there: the
//   bytes a filling ext4 keeps differ by a few KiB between identical runs.
// - A run killed by a signal has handed on up to one gathered block less
//   than it would have written by then; such a run never promised a whole
//   destination, and what it handed on stays.
// - A write that the platform refuses outright (a failing device, not a full
//   disk) loses the whole gathered block, where write-outs one by one could
//   have been taken up to the one that failed; the code is the same, and
//   what a failing medium kept is not to be relied on either way.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

// How far past what it holds the gatherer has room: lines are stored
// sixteen bytes at a time, what lies past them overwritten by what follows.
inline constexpr std::size_t kCopyAhead = 16;

class OutputGatherer {
 public:
  // Holds nothing until Reserve.
  OutputGatherer() = default;

  // Makes room for up to limit bytes; false when there is no memory for it.
  bool Reserve(std::size_t limit);

  std::size_t Limit() const { return limit_; }
  std::size_t Room() const { return limit_ - size_; }
  bool Empty() const { return size_ == 0; }
  std::string_view Held() const { return {bytes_.get(), size_}; }
  // Appends at most Room() bytes. Called for every line: kept inline.
  void Append(std::string_view bytes) {
    const std::size_t count = bytes.size() < Room() ? bytes.size() : Room();
    if (count == 0) return;
    std::memcpy(bytes_.get() + size_, bytes.data(), count);
    size_ += count;
  }
  // Makes count more bytes held and gives where they go; count is at most
  // Room(). Up to kCopyAhead bytes more may be written there, past them: they
  // are not held.
  char* Extend(std::size_t count) {
    char* const at = bytes_.get() + size_;
    size_ += count;
    return at;
  }
  // Where the next byte held goes: bytes written there, up to Room() and
  // kCopyAhead past it, are held once Grow counts them.
  char* Next() { return bytes_.get() + size_; }
  void Grow(std::size_t count) { size_ += count; }
  // Takes every such byte out of what is held.
  void Drop(char byte);
  void Discard() { size_ = 0; }

  // Hands the first count bytes held to the platform. The outcome is the
  // first write's refusal, or the count the platform took: fewer than count
  // when a step after a partial write was not taken whole, or when no more
  // than one step was handed on. Only bytes taken whole leave the holding,
  // and what follows them moves to its start; the bytes of a hand-on that
  // was not taken whole stay to be looked at. Step is the size of one
  // write-out; the holding starts on a multiple of it.
  Outcome<std::size_t> HandOn(Platform& platform, Handle handle, std::size_t step, std::size_t count);

  // A second holding of the same size, for a block being written while the
  // next is gathered; false when there is no memory for it. Made once.
  bool ReserveSpare();
  // Puts what is held aside in the spare, untouched until it is taken back
  // or put aside again, and goes on holding nothing in the spare's buffer:
  // a block handed to a writer stays there until its outcome is known.
  void PutAside();
  // What was put aside is held again, as it was; what was held since is
  // dropped.
  void TakeBack();
  std::string_view Aside() const { return {spare_.get(), spareSize_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t limit_ = 0;
  std::size_t size_ = 0;
  std::unique_ptr<char[]> spare_;
  std::size_t spareSize_ = 0;
};

}  // namespace gleantxt
