#pragma once
// A source of the forms that recognise programs: opened by its path, or an
// open handle (standard input); read straight through, once, in large
// pieces, so that a pipe works as well as a file. A Program editor file
// gives its text; any other file is recognised by its first bytes and can be
// copied as it is.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/ErrorCode.h"
#include "format/EditorFormat.h"
#include "format/ParagraphStream.h"
#include "platform/Platform.h"
#include "text/SpareBuffer.h"

namespace gleantxt {

class TextSource {
 public:
  // Opens the file at the platform path for reading; a disk file is locked
  // against writers (70 when one holds it). Every failure names shown.
  TextSource(Platform& platform, const std::string& path, Spelling spelling, std::string shown);
  // Takes over a handle already open for reading.
  TextSource(Platform& platform, Handle handle, std::string shown);
  // Reads what pull gives, up to count bytes a call and none at the end:
  // an entry of an archive, read through to its end as a pipe is.
  using Pull = std::function<std::size_t(char* buffer, std::size_t count)>;
  TextSource(Platform& platform, Pull pull, std::string shown);
  ~TextSource();
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  // Reads the first bytes: where the text lies when the source is a Program
  // editor file, nothing for any other source. Called once, first.
  std::optional<EditorText> ReadHeader();
  // The identity of a disk file; nothing for a pipe or a device.
  const std::optional<FileIdentity>& Identity() const { return identity_; }
  // The open source, whose permissions a new text takes.
  Handle handle() const { return handle_; }

  // A disk file's size when it was opened, 0 for a pipe or a device: room
  // to make for reading it whole.
  std::int64_t SizeWhenOpened() const { return disk_ ? length_ : 0; }

  // The first bytes read, after ReadHeader: what a source that is no
  // program is told by.
  std::string_view First() const { return first_; }

  // Writes the program's text to the stream, from where the header says it
  // starts, then checks that the source held still (82). Whether it held
  // the whole text its header states: a program cut short gives its lines
  // as far as it goes, and its caller says so.
  [[nodiscard]] bool ConvertTo(ParagraphStream& stream, const EditorText& text);
  // Hands every byte of the source, the first ones included, to the sink.
  void CopyTo(const std::function<void(std::string_view)>& sink);
  // Closes the source; a refused close is raised.
  void Close();

  // What another reader of the same bytes needs (an archive's), besides
  // handle() and First(): whether it is a disk file, and its size. Kept
  // open until Close.
  bool Disk() const { return disk_; }
  std::int64_t Length() const { return length_; }

 private:
  // The next piece of the source, in piece_; empty at its end.
  std::string_view ReadPiece();
  // Reads count bytes or fewer: at read_ for a file opened by its path,
  // where nothing else moves its pointer, else from wherever the pointer is.
  std::size_t ReadInto(char* buffer, std::size_t count, std::int64_t at);
  // The offset just past the last 0x06 of the file's bytes from from to to,
  // or from when they hold none: read from the back, a piece at a time.
  std::int64_t LastParagraphEnd(std::int64_t from, std::int64_t to);
  [[noreturn]] void Refused(const Refusal& refusal, ErrorCode code);

  Platform& platform_;
  std::string shown_;
  Pull pull_;
  Handle handle_ = -1;
  bool open_ = false;
  bool disk_ = false;
  // Opened by its path: read at offsets, and looked at its end first.
  bool positioned_ = false;
  std::optional<FileIdentity> identity_;
  std::int64_t length_ = 0;      // a disk file's size when opened
  std::int64_t read_ = 0;        // bytes read so far
  bool ended_ = false;
  bool toEnd_ = false;  // read to the end of the data, whatever its size said
  // The thread's spare piece, taken at the first read.
  std::optional<SpareBuffer> piece_;
  char* Piece() const { return static_cast<char*>(piece_->get()); }
  std::string_view first_;  // the first piece, read with the header
};

}  // namespace gleantxt
