#pragma once
// The file layer of the conversion: the source read in blocks at 1-based
// positions, the destination written line by line, every refusal of the
// platform turned into its ErrorCode, and everything closed at every end.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/OutputGatherer.h"
#include "convert/SourceWindow.h"
#include "convert/WholeLines.h"
#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

// A file name from the command line, in the upper case every check uses and
// in the case it was typed.
struct FileWord {
  std::string_view word;
  std::string_view typed;
};

enum class Role { kProbe, kSource, kDestination };
enum class FileKind { kDisk, kCharacterDevice, kNamedDevice };
// How the destination's lines are written: the paragraph's bytes as they
// are stored and the device's line end, or UTF-8 ended by LF.
enum class LineForm { kAsStored, kUtf8 };

inline constexpr std::size_t kOutputBufferSize = 512;
// A source that cannot be positioned is copied in blocks of this size.
inline constexpr std::size_t kCopyBlockSize = 65536;

// How much the file layer hands the platform, or asks of it, in one call.
// The rules of the files are those of 512-byte write-outs, single device
// bytes and one read per block whatever these sizes are; the sizes of DOS
// itself are the reference the larger ones are checked against.
struct TransferSizes {
  std::size_t diskWrite = 65536;    // write-outs gathered, a multiple of 512
  // Device bytes gathered: a pipe takes half its buffer at a time best, as
  // its reader drains the other half.
  std::size_t deviceWrite = 32768;
  std::size_t readWindow = 65536;   // read at once for blocks of at most a quarter of it; 0: none
};
inline constexpr TransferSizes kDosTransfers{kOutputBufferSize, 1, 0};

struct OpenFile {
  Role role = Role::kSource;
  // The command-line word that named the file; every failure of the file
  // names it.
  std::string word;
  Handle handle = -1;
  FileKind kind = FileKind::kDisk;
  std::string path;                 // the normalised path; empty for a device
  std::optional<FileIdentity> identity;
  std::string_view lineEnd = "\r\n";
  LineForm form = LineForm::kAsStored;
  std::int32_t position = 0;        // offset of the next byte to read
  bool endReached = false;
  std::int64_t length = 0;          // Source: its size when opened
  bool copied = false;              // Source: read from a copy of a pipe or device
  std::array<char, kOutputBufferSize> buffer{};
  std::size_t fill = 0;
  bool pendingCut = false;
  std::int64_t writtenOut = 0;      // Destination: bytes the disk took since the cut
  WholeLines lines;                 // Destination: where its complete lines end
  // Destination: the write-outs or device bytes not yet handed on, and
  // whether the device shows each line as it ends (a terminal).
  OutputGatherer gathered;
  bool terminal = false;
  // Disk source: the blocks that fall in the last stretch read.
  SourceWindow window;

  bool IsCharacter() const { return kind != FileKind::kDisk; }
  // Destination: the bytes of output so far, written out, gathered or in
  // the buffer.
  std::int64_t OutputSoFar() const {
    return writtenOut + static_cast<std::int64_t>(gathered.Held().size() + fill);
  }
};

class FileAccess {
 public:
  explicit FileAccess(Platform& platform, const TransferSizes& sizes = {});
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  // Opens the source the way a text reader would and closes it again: a
  // missing source is reported before anything is created. A pipe or a
  // device stays open for OpenSource, which takes it over.
  void ProbeSource(const FileWord& name);
  // A disk file is locked for reading (70 when another holds a lock for
  // writing). A source that cannot be positioned (a pipe, a FIFO, a
  // terminal) is first copied whole to an unnamed temporary file and read
  // from there; the copy's failures keep the codes of a read of the source
  // (57), of a write-out (61, 70, 75), or 75 when the copy cannot be made.
  OpenFile& OpenSource(const FileWord& name);
  // Refuses to write over a program-editor file (58) and over the open
  // source, also through standard output (55); a disk file is locked for
  // writing (70 when another holds a lock on it).
  OpenFile& OpenDestination(const FileWord& name, LineForm form = LineForm::kAsStored);

  // Whether the source's size now differs from its size when it was opened.
  bool SourceChanged(OpenFile& source);
  // The source's size when it was opened.
  std::int64_t Length(const OpenFile& source) const { return source.length; }

  // Fills the whole buffer from the current position; a short read sets the
  // end indicator and leaves 0x00 in the rest of the buffer.
  void ReadBlock(OpenFile& source, std::span<char> buffer);
  void SetPosition(OpenFile& source, std::int32_t position);
  bool AtEnd(const OpenFile& source) const { return source.endReached; }

  // Appends text and the line end. A disk file is written out in 512-byte
  // write-outs, a character device gets every byte but 0x1A; both are handed
  // to the platform gathered (OutputGatherer).
  void WriteLine(OpenFile& destination, std::string_view text) {
    if (destination.form != LineForm::kAsStored || !StoreInRoom(destination, text)) WriteAnyLine(destination, text);
  }
  // How many bytes of the lines written in UTF-8 stood for no character and
  // were left out.
  std::size_t LeftOut() const { return leftOut_; }

  void CloseFile(OpenFile& file);
  void CloseAll();
  // Hands every destination's gathered output to the platform: what
  // write-outs one by one would have written by now is written. Runs before
  // any message.
  void HandOnGathered();

 private:
  OpenFile& Open(Role role, const FileWord& name);
  OpenFile& OpenDevice(Role role, const FileWord& name);
  Handle OpenDiskFile(Role role, const FileWord& name, const std::string& hostPath);
  // 55 naming the source when the handle reaches the open source.
  void RefuseSecondNameOfSource(Handle handle, const std::optional<FileIdentity>& identity);
  void SwitchToRaw(OpenFile& file);
  // 58 when the disk file at the path begins with a program-editor header.
  void KeepProgram(const FileWord& name, const std::string& hostPath);
  void TakeLock(OpenFile& file, LockMode mode);
  void CopyToTemporary(OpenFile& source);
  // Cuts a destination whose write-out failed back to whole lines, releases
  // it and raises the code (after the refusal's own hardware code, if any).
  [[noreturn]] void GiveUpWriteOut(OpenFile& destination, std::size_t accepted, ErrorCode code,
                                   const std::optional<Refusal>& refusal);
  OpenFile& MakeRecord(Role role, const FileWord& name, Handle handle, FileKind kind);
  // A conversion writes a line for every paragraph: the common case, a line
  // stored as it is into the room left for it, is kept inline. False when
  // the line needs more than that.
  static bool StoreInRoom(OpenFile& destination, std::string_view text);
  void WriteAnyLine(OpenFile& destination, std::string_view text);
  void Store(OpenFile& destination, std::string_view bytes);
  void WriteOut(OpenFile& destination);
  void WriteToDevice(OpenFile& destination, std::string_view bytes);
  void HandOn(OpenFile& destination);
  // Before the source is read or closed: the order of the platform's calls
  // stays that of writing each write-out at once.
  void HandOnBeforeSource(bool disks);
  // Closes the handle, whatever the platform says, and frees the record.
  void Release(OpenFile& file);
  // Releases the file, then raises the refusal as Refused does.
  [[noreturn]] void ReleaseRefused(OpenFile& file, const Refusal& refusal, ErrorCode code, bool characterDevice);
  void Free(OpenFile& file);
  bool IsOpen(const OpenFile& file) const;
  // The one raiser for a refusal of the platform: a hardware failure under
  // the call keeps its own code (a write-protected medium has the disks
  // reset first); any other refusal gets the code the caller names. Either
  // way the failure names the word of the file concerned.
  [[noreturn]] void Refused(const Refusal& refusal, ErrorCode code, std::string_view word, bool characterDevice,
                            RaisePlace where = Here());

  Platform& platform_;
  const DosVersion version_;
  const TransferSizes sizes_;
  // The (at most two) open files, in the order they were opened.
  std::vector<std::unique_ptr<OpenFile>> open_;
  std::string utf8_;  // a line in UTF-8, kept to reuse its memory
  std::size_t leftOut_ = 0;
};

inline bool FileAccess::StoreInRoom(OpenFile& destination, std::string_view text) {
  const std::string_view lineEnd = destination.lineEnd;
  const std::size_t length = text.size() + lineEnd.size();
  char* at = nullptr;
  if (destination.kind == FileKind::kDisk) {
    // No byte of the line can meet a full buffer: no write-out to look for.
    if (length > kOutputBufferSize - destination.fill) return false;
    at = destination.buffer.data() + destination.fill;
    destination.fill += length;
    // Every line end is noted where it falls in the output, so that a failed
    // write can cut the file back to whole lines.
    destination.lines.LineEnded(destination.OutputSoFar());
  } else {
    // A terminal shows each line as it ends, so its lines go the long way.
    if (destination.terminal || length > destination.gathered.Room()) return false;
    at = destination.gathered.Extend(length);
  }
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  for (std::size_t i = 0; i < lineEnd.size(); ++i) at[text.size() + i] = lineEnd[i];
  return true;
}

}  // namespace gleantxt
