#include "convert/Conversion.h"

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
bool ParagraphEndFollows(SourceFile& source, std::int32_t position) {
  std::array<char, kLookAheadSize> block;
  source.SetPosition(position);
  source.ReadBlock(block);
  if (block[0] == kTextEnd) return false;
  for (;;) {
    if (std::memchr(block.data(), kParagraphEnd, block.size()) != nullptr) return true;
    if (source.AtEnd()) return false;
    source.ReadBlock(block);
  }
}

// Where a Program-editor file keeps its text, or nothing for any other
// source. A lead block too small to hold the whole header is enough to rule
// most sources out; only one that agrees with the header so far gets the
// header read on its own, so every other source sees the usual reads.
std::optional<EditorText> FindText(SourceFile& source, const std::vector<char>& leadBlock) {
  if (leadBlock.size() >= kEditorHeaderSize) return FindEditorText(leadBlock);
  if (!MayStartEditorHeader(leadBlock)) return std::nullopt;
  std::array<char, kEditorHeaderSize> header;
  source.SetPosition(1);
  source.ReadBlock(header);
  return FindEditorText(header);
}

// Where the first pass begins.
struct TextStart {
  std::int32_t blockPosition = kFirstBlockPosition;
  std::int32_t scanIndex = 1;
  bool passDue = false;
  std::optional<EditorText> editorText;
};

// Reads the lead block from position 1: a Program-editor file's text starts
// where its length field says, any other text after the first 0x00 of the
// lead block, in the block read from position 39.
TextStart FindStart(SourceFile& source, std::vector<char>& blockBuffer) {
  TextStart start;
  source.ReadBlock(blockBuffer);
  // Taken before any header read, which would leave its own end state.
  start.passDue = !source.AtEnd();
  start.editorText = FindText(source, blockBuffer);
  if (start.editorText) {
    // A file smaller than the buffer still gets its pass.
    start.blockPosition = start.editorText->position;
    start.passDue = true;
  } else {
    const std::int32_t foundIndex = Search(blockBuffer, 1, '\0');
    if (foundIndex != 0) start.scanIndex = foundIndex + 1;
  }
  return start;
}

// Reads block after block from the start and writes every complete
// paragraph as a line, until the text ends or a block is read short.
void ConvertPasses(SourceFile& source, DestinationFile& destination, std::vector<char>& blockBuffer,
                   TextStart start) {
  std::int32_t blockPosition = start.blockPosition;
  std::int32_t scanIndex = start.scanIndex;
  bool passDue = start.passDue;
  const auto size = static_cast<std::int32_t>(blockBuffer.size());
  while (passDue) {
    const std::int32_t passPosition = blockPosition;
    source.SetPosition(blockPosition);
    source.ReadBlock(blockBuffer);
    for (;;) {
      const std::int32_t foundIndex = Search(blockBuffer, scanIndex, kParagraphEnd);
      const bool textEnds = scanIndex <= size && blockBuffer[static_cast<std::size_t>(scanIndex - 1)] == kTextEnd;
      if (textEnds || foundIndex == 0) break;
      destination.WriteLine(std::string_view(blockBuffer.data() + (scanIndex - 1),
                                             static_cast<std::size_t>(foundIndex - scanIndex)));
      scanIndex = foundIndex + 1;
    }
    // A full block whose last byte is a paragraph end at position 2147483647
    // leaves no position for the next pass.
    const std::int64_t next = std::int64_t{blockPosition} + scanIndex - 1;
    if (next > std::numeric_limits<std::int32_t>::max()) RaiseError(code::kBadPosition, source.word);
    blockPosition = static_cast<std::int32_t>(next);
    scanIndex = 1;
    passDue = !source.AtEnd();

    // A full block that gave nothing would be read again and again. When the
    // text ends there, or no paragraph end follows, every line has been
    // written; otherwise a paragraph is too long for the buffer.
    if (passDue && blockPosition == passPosition) {
      if (ParagraphEndFollows(source, blockPosition)) RaiseError(code::kParagraphTooLong);
      break;
    }
  }
}

// Closes both files, then tells what the run could not keep. Both are told
// only after the lines converted are safely written out.
[[noreturn]] void Finish(FileAccess& files, SourceFile& source, DestinationFile& destination,
                         const std::optional<EditorText>& editorText, std::string_view sourceWord) {
  const bool changed = source.Changed();
  const bool truncated = editorText && source.Length() < editorText->end;
  files.CloseFile(source);
  files.CloseFile(destination);
  if (changed) RaiseError(code::kSourceChanged, sourceWord);
  if (truncated) RaiseError(code::kSourceTruncated, sourceWord);
  if (destination.LeftOut() > 0) EndRun(LeftOutText(std::to_string(destination.LeftOut()), sourceWord));
  EndRun();
}

}  // namespace

void ConvertFile(FileAccess& files, std::vector<char>& blockBuffer, const FileWord& sourceWord,
                 const FileWord& destinationWord, LineForm form) {
  files.ProbeSource(sourceWord);
  SourceFile& source = files.OpenSource(sourceWord);
  DestinationFile& destination = files.OpenDestination(destinationWord, form);
  const TextStart start = FindStart(source, blockBuffer);
  ConvertPasses(source, destination, blockBuffer, start);
  Finish(files, source, destination, start.editorText, sourceWord.word);
}

}  // namespace gleantxt
