#pragma once
// Files saved by the Psion Program editor keep their text right after a fixed
// header and a length field, and the generic layout would skip the first
// bytes of that text. They are recognised by the header alone.

#include <cstdint>
#include <optional>
#include <span>

namespace gleantxt {

// Bytes needed from the start of a file to decide.
inline constexpr std::size_t kEditorHeaderSize = 37;

// The 1-based position where the text of a Program-editor file starts, or
// nothing when the bytes are not such a file's header.
std::optional<std::int32_t> EditorTextPosition(std::span<const char> header);

// Whether the first bytes of a file (fewer than kEditorHeaderSize) agree with
// such a header as far as they go: only then is the rest worth reading.
bool MayStartEditorHeader(std::span<const char> start);

}  // namespace gleantxt
