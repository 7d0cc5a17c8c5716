/*
 * Recognises, reads and writes the header in front of a Program editor text. Recognition compares
 * two constant blocks and passes over the four bytes between them, which differ from file to file.
 * FindEditorText then decodes the length field behind the blocks, and EditorHeader builds the same
 * layout in the other direction, so a change to the widths or tags in one must be made in both.
 * Starts too short for the full comparison are judged by as many bytes as they have.
 */
#include "format/EditorFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace gleantxt {

namespace {

// Three identifiers (the last one naming a Program-editor document) and
// their checksum.
constexpr std::array<unsigned char, 16> kIdentifiers = {0x37, 0x00, 0x00, 0x10, 0x6D, 0x00, 0x00, 0x10,
                                                        0x85, 0x00, 0x00, 0x10, 0xF4, 0x63, 0x08, 0x55};
// Bytes 16 to 19 point at a stream directory this program has no use for.
constexpr std::size_t kSecondBlockOffset = 20;
constexpr std::array<unsigned char, 16> kSecondBlock = {0x5C, 0x00, 0x00, 0x10, 0x63, 0x00, 0x00, 0x10,
                                                        0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x10};
constexpr std::size_t kLengthOffset = 36;
static_assert(kSecondBlockOffset + kSecondBlock.size() == kEditorFixedSpan);

// Reads from kLengthOffset, not from the front of the span, and checks no bounds: the caller must
// have made sure that width bytes are there.
std::uint32_t LittleEndian(std::span<const char> bytes, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Without the unsigned step a byte of 0x80 or more could be sign-extended and set all the
    // higher bits.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[kLengthOffset + i])) << (8 * i);
  }
  return value;
}

}  // namespace

bool HasEditorHeader(std::span<const char> start) {
  return start.size() >= kEditorFixedSpan &&
         std::memcmp(start.data(), kIdentifiers.data(), kIdentifiers.size()) == 0 &&
         std::memcmp(start.data() + kSecondBlockOffset, kSecondBlock.data(), kSecondBlock.size()) == 0;
}

std::optional<EditorText> FindEditorText(std::span<const char> header) {
  if (header.size() < kEditorHeaderSize || !HasEditorHeader(header)) return std::nullopt;
  // The low bits of the length field give its width: x0 one byte, 01 two,
  // 011 four. The text follows it at once.
  const auto lengthByte = static_cast<unsigned char>(header[kLengthOffset]);
  std::size_t width = 0;
  unsigned shift = 0;
  if ((lengthByte & 0x01) == 0) {
    width = 1;
    shift = 1;
  } else if ((lengthByte & 0x03) == 0x01) {
    width = 2;
    shift = 2;
  } else if ((lengthByte & 0x07) == 0x03) {
    width = 4;
    shift = 3;
  } else {
    return std::nullopt;
  }
  const std::int64_t textOffset = static_cast<std::int64_t>(kLengthOffset + width);
  // The tag bits are shifted out: bytes 21 03 read as 0x321, and 0x321 >> 2 gives a length of 200,
  // so the text starts at offset 38, position is 39 and end is 238.
  return EditorText{static_cast<std::int32_t>(textOffset + 1), textOffset + (LittleEndian(header, width) >> shift)};
}

bool MayStartEditorHeader(std::span<const char> start) {
  if (start.empty()) return true;
  const std::size_t identifiers = std::min(start.size(), kIdentifiers.size());
  if (std::memcmp(start.data(), kIdentifiers.data(), identifiers) != 0) return false;
  // Also keeps the subtraction below from wrapping round for a start shorter than 20 bytes.
  if (start.size() <= kSecondBlockOffset) return true;
  const std::size_t second = std::min(start.size() - kSecondBlockOffset, kSecondBlock.size());
  return std::memcmp(start.data() + kSecondBlockOffset, kSecondBlock.data(), second) == 0;
}

bool IsEditorFileStart(std::span<const char> start) {
  if (start.size() >= kEditorFixedSpan) return HasEditorHeader(start);
  // The minimum is needed because MayStartEditorHeader accepts even an empty start.
  return start.size() >= kEditorIdentifiersSpan && MayStartEditorHeader(start);
}

std::string EditorHeader(std::size_t textLength, std::uint32_t directoryOffset) {
  std::string header(reinterpret_cast<const char*>(kIdentifiers.data()), kIdentifiers.size());
  for (unsigned i = 0; i < 4; ++i) header += static_cast<char>((directoryOffset >> (8 * i)) & 0xFF);
  header.append(reinterpret_cast<const char*>(kSecondBlock.data()), kSecondBlock.size());
  // The widths FindEditorText reads: x0 one byte, 01 two, 011 four.
  const auto length = static_cast<std::uint32_t>(textLength);
  std::uint32_t field = 0;
  unsigned width = 0;
  // Each limit is what the tag leaves free: 7 bits of one byte, 14 of two.
  if (textLength < (1U << 7)) {
    field = length << 1;
    width = 1;
  } else if (textLength < (1U << 14)) {
    field = (length << 2) | 0x01;
    width = 2;
  } else {
    field = (length << 3) | 0x03;
    width = 4;
  }
  for (unsigned i = 0; i < width; ++i) header += static_cast<char>((field >> (8 * i)) & 0xFF);
  return header;
}

}  // namespace gleantxt
