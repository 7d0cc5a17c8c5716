#pragma once
// Files saved by the Psion Program editor keep their text right after a fixed
// header and a length field, and the generic layout would skip the first
// bytes of that text. They are recognised by the header alone.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace gleantxt {

// The bytes from the start of a file that hold its fixed header: 32 of them
// are the same in every such file (offsets 0 to 15 and 20 to 35; 16 to 19
// point into the file and differ).
inline constexpr std::size_t kEditorFixedSpan = 36;
// Bytes needed from the start of a file to find its text: the fixed header
// and the widest length field.
inline constexpr std::size_t kEditorHeaderSize = 40;

// The longest text a length field can state: 29 bits of its widest form. A
// text that has not ended within as many bytes is no Program editor text.
inline constexpr std::int64_t kLongestText = std::int64_t{0xFFFFFFFF} >> 3;

// The largest file the header can describe: the places it points at are
// 32-bit offsets from the file's start.
inline constexpr std::uint64_t kLargestEditorFile = 0xFFFFFFFF;

struct EditorText {
  std::int32_t position;  // 1-based position of the text's first byte
  std::int64_t end;       // the length of a file that holds the whole text
};

// Whether a file of this length holds the whole of the text its header
// states; one that does not was cut short, and its text ends early.
constexpr bool HoldsWholeText(const EditorText& text, std::int64_t length) { return length >= text.end; }

// Whether the first kEditorFixedSpan bytes are such a file's fixed header.
bool HasEditorHeader(std::span<const char> start);

// Where the text of a Program-editor file lies, or nothing when the bytes are
// not such a file's header. Bytes past the end of a short file read as 0x00.
std::optional<EditorText> FindEditorText(std::span<const char> header);

// Whether the first bytes of a file (fewer than kEditorHeaderSize) agree with
// such a header as far as they go: only then is the rest worth reading.
bool MayStartEditorHeader(std::span<const char> start);

// The three identifiers that open the header: a file cut short after them
// is still known for what it was.
inline constexpr std::size_t kEditorIdentifiersSpan = 12;

// Whether a file beginning with these bytes (all of it when it is shorter
// than the fixed header) is, or was before it was cut short, a
// Program-editor file: the whole fixed header, or at least the three
// identifiers with every byte after them agreeing.
bool IsEditorFileStart(std::span<const char> start);

// The header of a file whose text has this length, as the editor writes it:
// the fixed bytes with the offset of the stream directory at 16 to 19, then
// the length field in the narrowest of its widths that holds the length
// (below 2^29). The text follows it at once.
std::string EditorHeader(std::size_t textLength, std::uint32_t directoryOffset);

}  // namespace gleantxt
