#include "convert/ParagraphScanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "convert/EditorFormat.h"
#include "errors/ErrorCode.h"
#include "errors/Failure.h"
#include "errors/Messages.h"

namespace gleantxt {

namespace {

constexpr char kParagraphEnd = '\x06';
constexpr char kTextEnd = '\x01';
constexpr std::int32_t kFirstBlockPosition = 39;
// Large enough that looking past a stall for another paragraph end costs few
// reads, small enough to sit on the stack.
constexpr std::size_t kLookAheadSize = 16384;

// The first 1-based index at or after start that holds the byte, 0 for none.
std::int32_t Search(const std::vector<char>& buffer, std::int32_t start, char byte) {
  const auto size = static_cast<std::int32_t>(buffer.size());
  if (start > size) return 0;
  const void* found = std::memchr(buffer.data() + (start - 1), byte, static_cast<std::size_t>(size - start + 1));
  return found ? static_cast<std::int32_t>(static_cast<const char*>(found) - buffer.data()) + 1 : 0;
}

// Whether the paragraph that begins at a position is ever ended by a 0x06:
// only then would stopping there leave text unconverted. A 0x01 there ends
// the text, and a read past the end gives 0x00, never 0x01 or 0x06.
bool ParagraphEndFollows(FileAccess& files, OpenFile& source, std::int32_t position) {
  std::array<char, kLookAheadSize> block;
  files.SetPosition(source, position);
  files.ReadBlock(source, block);
  if (block[0] == kTextEnd) return false;
  for (;;) {
    if (std::memchr(block.data(), kParagraphEnd, block.size()) != nullptr) return true;
    if (files.AtEnd(source)) return false;
    files.ReadBlock(source, block);
  }
}

// Where a Program-editor file keeps its text, or nothing for any other
// source. A lead block too small to hold the whole header is enough to rule
// most sources out; only one that agrees with the header so far gets the
// header read on its own, so every other source sees the usual reads.
std::optional<EditorText> FindText(FileAccess& files, OpenFile& source, const std::vector<char>& leadBlock) {
  if (leadBlock.size() >= kEditorHeaderSize) return FindEditorText(leadBlock);
  if (!MayStartEditorHeader(leadBlock)) return std::nullopt;
  std::array<char, kEditorHeaderSize> header;
  files.SetPosition(source, 1);
  files.ReadBlock(source, header);
  return FindEditorText(header);
}

}  // namespace

void ConvertFile(FileAccess& files, std::vector<char>& blockBuffer, const FileWord& sourceWord,
                 const FileWord& destinationWord, LineForm form) {
  files.ProbeSource(sourceWord);
  OpenFile& source = files.OpenSource(sourceWord);
  OpenFile& destination = files.OpenDestination(destinationWord, form);

  std::int32_t blockPosition = kFirstBlockPosition;
  std::int32_t scanIndex = 1;
  std::int32_t foundIndex = 0;
  const auto size = static_cast<std::int32_t>(blockBuffer.size());

  files.ReadBlock(source, blockBuffer);
  // Taken before any header read, which would leave its own end state.
  bool passDue = !files.AtEnd(source);
  const std::optional<EditorText> editorText = FindText(files, source, blockBuffer);
  if (editorText) {
    // The editor's text starts where its length field says, and a file
    // smaller than the buffer still gets its pass.
    blockPosition = editorText->position;
    passDue = true;
  } else {
    foundIndex = Search(blockBuffer, 1, '\0');
    if (foundIndex != 0) scanIndex = foundIndex + 1;
  }

  while (passDue) {
    const std::int32_t passPosition = blockPosition;
    files.SetPosition(source, blockPosition);
    files.ReadBlock(source, blockBuffer);
    for (;;) {
      foundIndex = Search(blockBuffer, scanIndex, kParagraphEnd);
      const bool textEnds = scanIndex <= size && blockBuffer[static_cast<std::size_t>(scanIndex - 1)] == kTextEnd;
      if (textEnds || foundIndex == 0) break;
      files.WriteLine(destination, std::string_view(blockBuffer.data() + (scanIndex - 1),
                                                    static_cast<std::size_t>(foundIndex - scanIndex)));
      scanIndex = foundIndex + 1;
    }
    // A full block whose last byte is a paragraph end at position 2147483647
    // leaves no position for the next pass.
    const std::int64_t next = std::int64_t{blockPosition} + scanIndex - 1;
    if (next > std::numeric_limits<std::int32_t>::max()) RaiseError(code::kBadPosition, source.word);
    blockPosition = static_cast<std::int32_t>(next);
    scanIndex = 1;
    passDue = !files.AtEnd(source);

    // A full block that gave nothing would be read again and again. When the
    // text ends there, or no paragraph end follows, every line has been
    // written; otherwise a paragraph is too long for the buffer.
    if (passDue && blockPosition == passPosition) {
      if (ParagraphEndFollows(files, source, blockPosition)) RaiseError(code::kParagraphTooLong);
      break;
    }
  }

  // Both are told only after the lines converted are safely written out.
  const bool changed = files.SourceChanged(source);
  const bool truncated = editorText && files.Length(source) < editorText->end;
  files.CloseFile(source);
  files.CloseFile(destination);
  if (changed) RaiseError(code::kSourceChanged, sourceWord.word);
  if (truncated) RaiseError(code::kSourceTruncated, sourceWord.word);
  if (files.LeftOut() > 0) EndRun(LeftOutText(std::to_string(files.LeftOut()), sourceWord.word));
  EndRun();
}

}  // namespace gleantxt
