#pragma once
// The destination: a program file is never written over; a disk file keeps
// its old contents until the first write-out cuts it, is written in 512-byte
// write-outs and, when the disk takes one only in part, cut back to whole
// lines; a character device gets every byte but 0x1A. Both are handed to the
// platform gathered (OutputGatherer). The lines are written as stored, or in
// UTF-8.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "convert/HostFile.h"
#include "convert/OutputGatherer.h"
#include "convert/SameFile.h"
#include "convert/TransferSizes.h"
#include "convert/WholeLines.h"

namespace gleantxt {

// How the destination's lines are written: the paragraph's bytes as they
// are stored and the device's line end, or UTF-8 ended by LF.
enum class LineForm { kAsStored, kUtf8 };

class DestinationFile : public HostFile {
 public:
  DestinationFile(Platform& platform, const TransferSizes& sizes) : HostFile(platform), sizes_(sizes) {}

  // Refuses to write over a program-editor file (58) and over the open
  // source (55, through the checks given); a disk file is locked for writing
  // (70 when another holds a lock on it).
  void Open(const Word& name, LineForm lineForm, const SameFile& same);

  // Appends text and the line end.
  void WriteLine(std::string_view text) {
    if (form != LineForm::kAsStored || !StoreInRoom(text)) WriteAnyLine(text);
  }
  // How many bytes of the lines written in UTF-8 stood for no character and
  // were left out.
  std::size_t LeftOut() const { return leftOut_; }
  // Hands the gathered output to the platform: what write-outs one by one
  // would have written by now is written.
  void HandOn();
  // Writes out what is pending (and the pending cut), hands it on and
  // closes; a failure is raised after the file is released.
  void Close();

  // The bytes of output so far, written out, gathered or in the buffer.
  std::int64_t OutputSoFar() const {
    return writtenOut + static_cast<std::int64_t>(gathered.Held().size() + fill);
  }

  std::string_view lineEnd = kDosLineEnd;
  LineForm form = LineForm::kAsStored;
  std::array<char, kOutputBufferSize> buffer{};
  std::size_t fill = 0;
  bool pendingCut = false;
  std::int64_t writtenOut = 0;  // bytes the disk took since the cut
  WholeLines lines;             // where its complete lines end
  // The write-outs or device bytes not yet handed on, and whether the device
  // shows each line as it ends (a terminal).
  OutputGatherer gathered;
  bool terminal = false;
  // Standard output named "-": a device that gets every byte, 0x1A too.
  bool everyByte = false;

 private:
  // The record's memory, once the file is open under the handle: 7 without
  // it.
  void Take(const Word& name, Handle opened, FileKind openedKind);
  // A conversion writes a line for every paragraph: the common case, a line
  // stored as it is into the room left for it, is kept inline. False when
  // the line needs more than that.
  bool StoreInRoom(std::string_view text);
  void WriteAnyLine(std::string_view text);
  void Store(std::string_view bytes);
  void WriteOut();
  void WriteToDevice(std::string_view bytes);
  // Cuts a destination whose write-out failed back to whole lines, releases
  // it and raises the code (after the refusal's own hardware code, if any).
  [[noreturn]] void GiveUpWriteOut(std::size_t accepted, ErrorCode code, const std::optional<Refusal>& refusal);

  const TransferSizes sizes_;
  std::string utf8_;  // a line in UTF-8, kept to reuse its memory
  std::size_t leftOut_ = 0;
};

inline bool DestinationFile::StoreInRoom(std::string_view text) {
  const std::size_t length = text.size() + lineEnd.size();
  char* at = nullptr;
  if (kind == FileKind::kDisk) {
    // No byte of the line can meet a full buffer: no write-out to look for.
    if (length > kOutputBufferSize - fill) return false;
    at = buffer.data() + fill;
    fill += length;
    // Every line end is noted where it falls in the output, so that a failed
    // write can cut the file back to whole lines.
    lines.LineEnded(OutputSoFar());
  } else {
    // A terminal shows each line as it ends, so its lines go the long way.
    if (terminal || length > gathered.Room()) return false;
    at = gathered.Extend(length);
  }
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  for (std::size_t i = 0; i < lineEnd.size(); ++i) at[text.size() + i] = lineEnd[i];
  return true;
}

}  // namespace gleantxt
