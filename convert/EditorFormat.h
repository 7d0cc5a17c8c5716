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

}  // namespace gleantxt
