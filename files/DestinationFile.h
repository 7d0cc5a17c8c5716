#pragma once
// The destination: a program file is never written over; a disk file is
// written to a replacement beside it, moved over it when it is given up
// (one of several names is written in place, and keeps its old contents
// until the first write-out cuts it); it is written in 512-byte write-outs
// and, when the disk takes one only in part, cut back to whole lines; a
// character device gets every byte but 0x1A. Both are handed to the
// platform gathered (OutputGatherer). The lines are written as stored, or in
// UTF-8.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "files/HostFile.h"
#include "files/OldText.h"
#include "format/LineForm.h"
#include "files/OutputGatherer.h"
#include "files/SameFile.h"
#include "files/TransferSizes.h"
#include "format/Utf8Text.h"
#include "format/WholeLines.h"

namespace gleantxt {

class DestinationFile : public HostFile {
 public:
  DestinationFile(Platform& platform, const TransferSizes& sizes) : HostFile(platform), sizes_(sizes) {}

  // Refuses to write over a program-editor file (58) and over the open
  // source (55, through the checks given); a disk file is locked for writing
  // (70 when another holds a lock on it).
  void Open(const Word& name, LineForm lineForm, const SameFile& same);

  // Appends text and the line end. A line in UTF-8 with no byte to change
  // is stored as it is.
  void WriteLine(std::string_view text) {
    const std::size_t changed = form == LineForm::kUtf8 ? NextChanged(text) : text.size();
    if (changed < text.size()) {
      WriteUtf8Line(text, changed);
    } else if (!StoreInRoom(text)) {
      WriteAnyLine(text);
    }
    ++linesWritten_;
  }
  // Appends a line for each paragraph of run, each ended by its 0x06, the
  // last at the end of run. As WriteLine for each of them, with the checks
  // made once for as many of them as surely fit, which go out in one sweep
  // (LineEndExpansion): a block's paragraphs cost little more than their
  // copy.
  void WriteParagraphs(std::string_view run);
  // How many bytes of the lines written in UTF-8 stood for no character and
  // were left out.
  std::size_t LeftOut() const { return leftOut_; }
  // How many lines were written.
  std::size_t LinesWritten() const { return linesWritten_; }
  // Hands the gathered output to the platform: what write-outs one by one
  // would have written by now is written.
  void HandOn();
  // Writes out what is pending (and the pending cut), hands it on and
  // closes; a failure is raised after the file is released.
  void Close();

  // The bytes of output so far, handed on or gathered.
  std::int64_t OutputSoFar() const { return writtenOut + static_cast<std::int64_t>(gathered.Held().size()); }

  std::string_view lineEnd = kDosLineEnd;  // one or two bytes
  LineForm form = LineForm::kAsStored;
  bool pendingCut = false;
  std::int64_t writtenOut = 0;  // bytes the disk took since the cut
  WholeLines lines;             // where its complete lines end
  // The output not yet handed on, and whether the device shows each line as
  // it ends (a terminal). A disk file's is its write-outs and, after them,
  // the 512-byte buffer of the write-out not yet due: the last 1 to 512
  // bytes of its output.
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
  // A line with bytes to change, the first of them at firstChanged: the
  // runs between them go out as they are.
  void WriteUtf8Line(std::string_view text, std::size_t firstChanged);
  // Appends bytes of a line, to the buffer or to the device.
  void Put(std::string_view bytes) {
    if (dropsEnd_) {
      PutWithoutEnd(bytes);
    } else if (IsCharacter()) {
      WriteToDevice(bytes);
    } else {
      Store(bytes);
    }
  }
  // Appends the line end and notes it.
  void EndLine();
  void Store(std::string_view bytes);
  // The room left for bytes of a line before a write-out is due: for a disk
  // file the first write-out, with its cut, comes with the 513th byte.
  std::size_t RoomInline() const {
    return (pendingCut ? kOutputBufferSize : gathered.Limit()) - gathered.Held().size();
  }
  // The cut of the old contents, with the first write-out.
  void Cut();
  // Sets the line end, and where the lines stored inline must stop.
  void SetLineEnd(std::string_view end);
  void SetInlineEnd() {
    inlineEnd_ = terminal || dropsEnd_ ? 0 : pendingCut ? kOutputBufferSize : gathered.Limit();
  }
  // Stores the bytes but the 0x1As among them.
  void PutWithoutEnd(std::string_view bytes);
  // Of a disk file's output gathered, the bytes of its write-outs: all but
  // the buffer's.
  std::size_t WrittenOutHeld() const;
  // Hands on the first count bytes gathered.
  void HandOnHeld(std::size_t count);
  void WriteToDevice(std::string_view bytes);
  // Cuts a destination whose write-out failed back to whole lines, releases
  // it and raises the code (after the refusal's own hardware code, if any).
  [[noreturn]] void GiveUpWriteOut(std::size_t accepted, ErrorCode code, const std::optional<Refusal>& refusal);
  // From here on the lines go to a replacement of the open disk file at the
  // path, which keeps the old file open, and its lock. False when the path
  // no longer names that file: it is then written in place.
  bool WriteToReplacement(const std::string& hostPath, bool compare);
  // The file open under the handle, for reading and writing, is written in
  // place from its start after all: opened for writing again by the path,
  // which must lead to the same file (70 if not), and locked.
  void WriteAgainInPlace(const Word& name, const std::string& hostPath, const SameFile& same);
  // A replacement is moved over the old file with the whole lines it holds,
  // at the end of the run and at a failure alike.
  Status GiveUpHandle() override;

  // The old file while a replacement stands in for it; -1 when the file is
  // written in place.
  Handle replaced_ = -1;
  // The old file's text, compared with the new one as it is written out: a
  // replacement that holds the same bytes is thrown away, and the old file
  // keeps its inode and its times.
  std::optional<OldText> oldText_;
  // Written in place and cut: the ending signals are held until the close.
  bool holding_ = false;
  // Standard output that is a disk file: where the text begins in it, and
  // that its lines leave out 0x1A as the device's do.
  std::int64_t start_ = 0;
  bool dropsEnd_ = false;
  const TransferSizes sizes_;
  std::size_t leftOut_ = 0;
  std::size_t linesWritten_ = 0;
  // The line end, padded to two bytes.
  std::array<char, 2> lineEndBytes_{};
  // How much may be held after a line stored inline: no byte of it can meet
  // a write-out (the first, with its cut, comes with the 513th byte), and a
  // terminal, which shows each line as it ends, takes none.
  std::size_t inlineEnd_ = 0;
};

inline bool DestinationFile::StoreInRoom(std::string_view text) {
  const std::size_t length = text.size() + lineEnd.size();
  if (gathered.Held().size() + length > inlineEnd_) return false;
  char* const at = gathered.Extend(length);
  // Every line end is noted where it falls in the output, so that a failed
  // write can cut the file back to whole lines.
  if (kind == FileKind::kDisk) lines.LineEnded(OutputSoFar());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  // Both bytes at once, whatever the line end's size: the gatherer has room
  // past what it holds for the second.
  std::memcpy(at + text.size(), lineEndBytes_.data(), lineEndBytes_.size());
  return true;
}

}  // namespace gleantxt
