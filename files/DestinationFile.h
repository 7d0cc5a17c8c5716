#pragma once
// The destination: a program file is never written over; a disk file is
// written to a replacement beside it, moved over it when it is given up
// (one of several names is written in place, and keeps its old contents
// until the first write-out cuts it); it is written in 512-byte write-outs
// and, when the disk takes one only in part, cut back to whole lines; a
// character device gets every byte but 0x1A. Both are handed to the
// platform gathered (OutputGatherer). The lines are written as stored, or in
// UTF-8.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/HostFile.h"
#include "files/OldText.h"
#include "format/LineForm.h"
#include "files/OutputGatherer.h"
#include "files/SameFile.h"
#include "files/TransferSizes.h"
#include "files/WriteBehind.h"
#include "errors/Failure.h"
#include "format/LineEndExpansion.h"
#include "format/WholeLines.h"

namespace gleantxt {

class DestinationFile : public HostFile {
 public:
  DestinationFile(Platform& platform, const TransferSizes& sizes) : HostFile(platform), sizes_(sizes) {}
  // The ending signals are the process's, not the file's: a destination
  // dropped between its cut and its close must not leave them held, or a
  // later signal would never end the process.
  ~DestinationFile() override {
    if (holding_) platform_.HoldEndingSignals(false);
  }
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Refuses to write over a program-editor file (58) and over the open
  // source (55, through the checks given); a disk file is locked for writing
  // (70 when another holds a lock on it).
  void Open(const Word& name, LineForm lineForm, const SameFile& same);
  // The size of the file the text comes from, for the opens that follow;
  // -1 when it is not known. A small source's text is about its size, and
  // is gathered in a buffer to fit it: a small run's heap then stays within
  // the pages it first gets.
  void ExpectSource(std::int64_t bytes) { sourceBytes_ = bytes; }

  // Appends the lines of bytes of the text: each 0x06 ends a line, and the
  // bytes need not end with one (the rest of that line comes in a later
  // call). The bytes go out in sweeps as large as surely fit before the next
  // write-out (LineEndExpansion): a block's paragraphs cost little more than
  // their copy.
  void WriteParagraphs(std::string_view bytes);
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
  // Waits for the block a second thread is writing, if any; its failure is
  // raised as the failure of its hand-on would have been, everything made
  // after it dropped.
  void Settle();
  // Settles a block the second thread has written by now, without waiting:
  // after a failed write no more of the source is read.
  void SettleIfWritten() {
    if (inFlight_ != 0 && writer_->Written()) Settle();
  }
  // The failure a run meets first, given one that came while a block may
  // have been in flight: that block was handed on before it.
  Failure FailureBefore(const Failure& later);

  // The bytes of output so far, handed on, in flight or gathered.
  std::int64_t OutputSoFar() const {
    return writtenOut + static_cast<std::int64_t>(inFlight_ + gathered.Held().size());
  }

  LineForm form = LineForm::kAsStored;
  bool pendingCut = false;
  std::int64_t writtenOut = 0;  // bytes the disk took since the cut
  WholeLines lines;             // where its complete lines end, once they are noted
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
  // How much of a disk file's output is gathered before it is handed on.
  std::size_t DiskGather() const;
  // The lines of bytes in which no 0x1A is to be left out.
  void Make(std::string_view bytes);
  // Stores bytes of output, write-outs and the cut coming due between them.
  void Store(std::string_view bytes);
  // The room left for bytes of a line before a write-out is due: for a disk
  // file the first write-out, with its cut, comes with the 513th byte.
  std::size_t RoomInline() const {
    return (pendingCut ? kOutputBufferSize : gathered.Limit()) - gathered.Held().size();
  }
  // The cut of the old contents, with the first write-out.
  void Cut();
  // Of a disk file's output gathered, the bytes of its write-outs: all but
  // the buffer's.
  std::size_t WrittenOutHeld() const;
  // A hand-on, from the bytes that go to what becomes of them.
  struct Handing {
    std::size_t count;
    std::int64_t shown;  // the last line end shown among them
  };
  // Hands on the first count bytes gathered.
  void HandOnHeld(std::size_t count);
  // Hands on a full gathering, on the second thread where the output has
  // proved large.
  void HandOnFull();
  // The second thread, started once the output has proved large; false
  // where the run goes on without it (a terminal, no thread or memory).
  bool StartWriter();
  // What goes, once 0x1A are taken out of a device's bytes and the old text
  // has seen them; nothing when nothing goes.
  std::optional<Handing> Prepare(std::size_t count);
  // What the platform's taking of a hand-on means: the output moves on, or
  // the file is given up as the failure requires.
  void Conclude(const Handing& handing, const Outcome<std::size_t>& taken);
  std::size_t Step() const { return IsCharacter() ? 1 : kOutputBufferSize; }
  // The one byte of the source, the paragraph end aside, that comes out as
  // the line end's last byte: while the source holds none, each such byte
  // of the output ends a line. None where a line end holds its last byte
  // twice, or more than one byte comes out as it.
  std::optional<char> LookalikeOfEnd() const;
  // The end of the last line among the held output before limit, which
  // holds line ends only up to endsUpTo_ and none noted; fallback if none.
  std::int64_t LastShownEndBefore(std::int64_t limit, std::int64_t fallback) const;
  // The end of the last complete line among the first total bytes of
  // output, noted or shown.
  std::int64_t LastEndWithin(std::int64_t total) const;
  // Cuts a destination whose write-out failed back to whole lines, releases
  // it and raises the code (after the refusal's own hardware code, if any).
  [[noreturn]] void GiveUpWriteOut(std::size_t accepted, ErrorCode code, const std::optional<Refusal>& refusal);
  // From here on the lines go to a replacement of the open disk file at the
  // path, which keeps the old file open, and its lock. False when the path
  // no longer names that file: it is then written in place.
  bool WriteToReplacement(const std::string& hostPath, bool compare);
  // Nothing was at the name: the lines go to a new file made in its folder,
  // which takes the name when it is given up. False when the folder cannot
  // be opened, or the name holds a file or a link since the look: the name
  // is then opened as any other.
  bool OpenNew(const Word& name, const std::string& hostPath, const SameFile& same);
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
  // The folder of a new file until it takes its name; -1 for any other.
  Handle newIn_ = -1;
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
  std::int64_t sourceBytes_ = -1;
  std::size_t leftOut_ = 0;
  std::size_t linesWritten_ = 0;
  LineMaker maker_{LineForm::kAsStored, kDosLineEnd};
  // Noting each line end costs the sweep a tenth of its time at short
  // lines, and is needed only once the output no longer shows them: the
  // output before notedFrom_ came from a source without the look-alike of
  // the line end (lookalike_), so each byte of it like the line end's last
  // (endByte_) ends a line; from notedFrom_ on, they are noted in lines. -1
  // until the first lines are made.
  std::int64_t notedFrom_ = -1;
  char lookalike_ = 0;
  char endByte_ = 0;
  // The end of the last line shown among the output written out, and the
  // output past which none has been made since.
  std::int64_t shownEnd_ = 0;
  std::int64_t endsUpTo_ = 0;
  // The block the second thread writes, and what this file knew when it
  // was handed over: a block not taken whole brings the file back there,
  // as if nothing had been made since. Only for a large output.
  std::unique_ptr<WriteBehind> writer_;
  std::size_t handedFull_ = 0;  // in full gatherings before the second thread
  std::size_t inFlight_ = 0;
  struct Before {
    Handing handing{};
    std::size_t linesWritten = 0;
    std::size_t leftOut = 0;
    std::int64_t endsUpTo = 0;
    std::int64_t notedFrom = 0;
  } before_;
};

}  // namespace gleantxt
