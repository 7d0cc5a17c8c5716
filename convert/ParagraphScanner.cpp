#include "convert/ParagraphScanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "convert/EditorFormat.h"
#include "errors/ErrorReporter.h"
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

// Whether a paragraph end still follows in the source from a position on.
bool ParagraphEndFollows(FileAccess& files, OpenFile& source, std::int32_t position) {
  std::array<char, kLookAheadSize> block;
  files.SetPosition(source, position);
  do {
    files.ReadBlock(source, block);
    if (std::memchr(block.data(), kParagraphEnd, block.size()) != nullptr) return true;
  } while (!files.AtEnd(source));
  return false;
}

// A buffer too small to hold the Program-editor header gets a read of its
// own first; the lead block is then read from position 1 as always.
std::optional<std::int32_t> ReadEditorHeader(FileAccess& files, OpenFile& source) {
  std::array<char, kEditorHeaderSize> header;
  files.ReadBlock(source, header);
  files.SetPosition(source, 1);
  return EditorTextPosition(header);
}

}  // namespace

void ConvertFile(FileAccess& files, std::vector<char>& BlockBuffer, const FileWord& sourceWord,
                 const FileWord& destinationWord) {
  files.ProbeSource(sourceWord);
  OpenFile& source = files.OpenSource(sourceWord);
  OpenFile& destination = files.OpenDestination(destinationWord);

  std::int32_t BlockPosition = kFirstBlockPosition;
  std::int32_t ScanIndex = 1;
  std::int32_t FoundIndex = 0;
  const auto size = static_cast<std::int32_t>(BlockBuffer.size());

  const bool smallBuffer = BlockBuffer.size() < kEditorHeaderSize;
  const std::optional<std::int32_t> smallBufferText =
      smallBuffer ? ReadEditorHeader(files, source) : std::nullopt;
  files.ReadBlock(source, BlockBuffer);
  const std::optional<std::int32_t> textStart = smallBuffer ? smallBufferText : EditorTextPosition(BlockBuffer);
  bool passDue = false;
  if (textStart) {
    // The editor's text starts where its length field says, and a file
    // smaller than the buffer still gets its one pass.
    BlockPosition = *textStart;
    passDue = true;
  } else {
    FoundIndex = Search(BlockBuffer, 1, '\0');
    if (FoundIndex != 0) ScanIndex = FoundIndex + 1;
  }

  while (passDue || !files.AtEnd(source)) {
    passDue = false;
    const std::int32_t passPosition = BlockPosition;
    files.SetPosition(source, BlockPosition);
    files.ReadBlock(source, BlockBuffer);
    for (;;) {
      FoundIndex = Search(BlockBuffer, ScanIndex, kParagraphEnd);
      const bool textEnds = ScanIndex <= size && BlockBuffer[static_cast<std::size_t>(ScanIndex - 1)] == kTextEnd;
      if (textEnds || FoundIndex == 0) break;
      files.WriteLine(destination, std::string_view(BlockBuffer.data() + (ScanIndex - 1),
                                                    static_cast<std::size_t>(FoundIndex - ScanIndex)));
      ScanIndex = FoundIndex + 1;
    }
    BlockPosition += ScanIndex - 1;
    ScanIndex = 1;

    // A full block that gave nothing would be read again and again. When it
    // holds the end of the text, or no paragraph end follows, every line has
    // been written; otherwise a paragraph is too long for the buffer.
    if (BlockPosition == passPosition && !files.AtEnd(source)) {
      const bool textEnded = size > 0 && BlockBuffer[0] == kTextEnd;
      if (!textEnded && ParagraphEndFollows(files, source, BlockPosition)) RaiseError(kParagraphTooLong);
      break;
    }
  }

  files.CloseFile(source);
  files.CloseFile(destination);
  ErrorReporter::EndRun();
}

}  // namespace gleantxt
