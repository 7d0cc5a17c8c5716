#include "convert/Conversion.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "format/EditorBytes.h"
#include "format/ParagraphRun.h"
#include "errors/ErrorCode.h"
#include "errors/Failure.h"

namespace gleantxt {

namespace {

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

}  // namespace

Conversion::Conversion(Platform& platform, ConversionRequest request, std::vector<char> blockBuffer,
                       const TransferSizes& sizes)
    : request_(std::move(request)), blockBuffer_(std::move(blockBuffer)), files_(platform, sizes) {}

ConversionOutcome Conversion::Run() {
  outcome_ = {};
  try {
    files_.ProbeSource(request_.source);
    SourceFile& source = files_.OpenSource(request_.source);
    DestinationFile& destination = files_.OpenDestination(request_.destination, request_.form);
    const TextStart start = FindStart(source);
    ConvertPasses(source, destination, start);
    Finish(source, destination, start.editorText);
  } catch (const Failure& failure) {
    outcome_.failure = files_.FailureBefore(failure);
    // A full disk is told as DOS told it, bare, at whatever call it shows;
    // a full temporary folder names the folder.
    const Failure& first = *outcome_.failure;
    if (first.code == code::kDiskFull &&
        (first.subject == request_.destination.upper || first.subject == request_.source.upper)) {
      outcome_.failure->subject.clear();
    }
  } catch (const std::bad_alloc&) {
    outcome_.failure = files_.FailureBefore(Failure{code::kOutOfStringSpace, Here(), {}});
  }
  return outcome_;
}

// Reads the lead block from position 1: a Program-editor file's text starts
// where its length field says, any other text after the first 0x00 of the
// lead block, in the block read from position 39.
Conversion::TextStart Conversion::FindStart(SourceFile& source) {
  TextStart start{kFirstBlockPosition, 1, false, std::nullopt};
  source.ReadBlock(blockBuffer_);
  // Taken before any header read, which would leave its own end state.
  start.passDue = !source.AtEnd();
  start.editorText = FindText(source, blockBuffer_);
  if (start.editorText) {
    // A file smaller than the buffer still gets its pass.
    start.blockPosition = start.editorText->position;
    start.passDue = true;
  } else {
    const std::int32_t foundIndex = Search(blockBuffer_, 1, '\0');
    if (foundIndex != 0) start.scanIndex = foundIndex + 1;
  }
  return start;
}

// Reads block after block from the start and writes every complete
// paragraph as a line, until the text ends or a block is read short.
void Conversion::ConvertPasses(SourceFile& source, DestinationFile& destination, TextStart start) {
  // The count is the destination's, also when a write fails among the
  // paragraphs handed over at once.
  struct Counted {
    ConversionOutcome& outcome;
    const DestinationFile& destination;
    ~Counted() { outcome.lines = destination.LinesWritten(); }
  } counted{outcome_, destination};
  std::int32_t blockPosition = start.blockPosition;
  std::int32_t scanIndex = start.scanIndex;
  bool passDue = start.passDue;
  while (passDue) {
    destination.SettleIfWritten();
    const std::int32_t passPosition = blockPosition;
    source.SetPosition(blockPosition);
    // Nothing but this pass looks at the block, so it may be read where
    // the window holds it.
    const std::span<const char> block = source.ReadBlockView(blockBuffer_);
    // The whole paragraphs from where the scan stands go out together.
    const auto from = static_cast<std::size_t>(scanIndex - 1);
    const std::size_t end = ParagraphRunEnd(block.data(), block.size(), from);
    if (end > from) destination.WriteParagraphs(std::string_view(block.data() + from, end - from));
    scanIndex = static_cast<std::int32_t>(end) + 1;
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

// Closes both files, then tells what could not be kept: a change or a cut
// is told only after the lines converted are safely written out.
void Conversion::Finish(SourceFile& source, DestinationFile& destination,
                        const std::optional<EditorText>& editorText) {
  // The source is looked at again once every line handed on is written.
  destination.Settle();
  const bool changed = source.Changed();
  const bool truncated = editorText && !HoldsWholeText(*editorText, source.Length());
  files_.CloseFile(source);
  files_.CloseFile(destination);
  outcome_.leftOut = destination.LeftOut();
  if (changed) RaiseError(code::kSourceChanged, request_.source.upper);
  if (truncated) RaiseError(code::kSourceTruncated, request_.source.upper);
}

ConversionOutcome Convert(Platform& platform, ConversionRequest request, std::vector<char> blockBuffer,
                          const TransferSizes& sizes) {
  Conversion conversion(platform, std::move(request), std::move(blockBuffer), sizes);
  ConversionOutcome outcome = conversion.Run();
  // Every failing close releases its file, so each round has fewer open.
  for (int round = 0; round < 2; ++round) {
    try {
      conversion.CloseAll();
      break;
    } catch (const Failure& failure) {
      if (!outcome.failure) outcome.failure = failure;
    }
  }
  return outcome;
}

}  // namespace gleantxt
