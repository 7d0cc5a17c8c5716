#pragma once
// The source: probed (the probe's open kept), then locked against writers,
// read in blocks at 1-based positions through a window of larger reads, and
// watched for a change of its length. A source that cannot be positioned (a
// pipe, a FIFO, a terminal) is read from a temporary copy of it.

#include <cstdint>
#include <span>

#include "files/HostFile.h"
#include "files/SourceWindow.h"
#include "files/TransferSizes.h"

namespace gleantxt {

// A source that cannot be positioned is copied in blocks of this size.
inline constexpr std::size_t kCopyBlockSize = 65536;

class SourceFile : public HostFile {
 public:
  SourceFile(Platform& platform, const TransferSizes& sizes);

  // Opens the source the way a text reader would: a missing source is
  // reported before anything is created. What it opened by name, a disk
  // file or a character device (a pipe, a terminal), stays open for Open,
  // which takes it over; a named device is closed again.
  void Probe(const Word& name);
  // A disk file is locked for reading (70 when another holds a lock for
  // writing), the probe's open of it included. A source that cannot be positioned is first copied whole to an
  // unnamed temporary file and read from there; the copy's failures keep the
  // codes of a read of the source (57), of a write-out (61, 70, 75), or 75
  // when the copy cannot be made.
  void Open(const Word& name);

  // Fills the whole buffer from the current position; a short read sets the
  // end indicator and leaves 0x00 in the rest of the buffer.
  void ReadBlock(std::span<char> buffer);
  // Reads the block as ReadBlock does, the same bytes from the same reads,
  // but where the window holds the whole block gives its bytes where they
  // lie there rather than a copy in the buffer: a block of long lines is
  // otherwise copied once more than it is converted. The bytes stay until
  // the next read.
  std::span<const char> ReadBlockView(std::span<char> buffer);
  void SetPosition(std::int32_t to);
  bool AtEnd() const { return endReached; }
  // Whether the source's size now differs from its size when it was opened.
  bool Changed();
  // The source's size when it was opened.
  std::int64_t Length() const { return length; }
  // Closes the file; a refused close is raised after it is released.
  void Close() { CloseHandle(); }
  // Closes the file whatever the platform says.
  void Discard() { Release(); }

  std::int32_t position = 0;  // offset of the next byte to read
  bool endReached = false;
  std::int64_t length = 0;    // its size when opened
  bool copied = false;        // read from a copy of a pipe or device
  bool probing = false;       // the probe's handle, kept for Open
  // The blocks that fall in the last stretch read.
  SourceWindow window;

 private:
  void OpenName(Role role, const Word& name);
  void CopyToTemporary();
  std::size_t ReadAt(char* into, std::size_t count);
  // Where the window holds the block's bytes, their count set, the window
  // read first where it must be; null when it cannot serve them.
  const char* FromWindow(std::size_t size, std::size_t& count);
  // The count of the block's bytes read, at *view when they lie whole in the
  // window and view is given, else in the buffer with 0x00 after them; the
  // position moves past them.
  std::size_t Fill(std::span<char> buffer, const char** view);
  // Of count bytes from the position, those the source held when it was
  // opened: it is locked against writers, and a size that changes all the
  // same is told at the end (Changed).
  std::size_t Known(std::size_t count) const;

  const DosVersion version_;
  const std::size_t readWindow_;
};

}  // namespace gleantxt
