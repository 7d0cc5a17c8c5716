#pragma once
// The whole paragraphs of a block that go out together: from where the scan
// stands up to the last 0x06 of the block, or up to the first paragraph that
// begins with a 0x01 (where the text ends). The text-end byte is searched
// for and the last paragraph end is searched for from the back, so neither
// a paragraph nor its end costs anything of its own.

#include <cstddef>

namespace gleantxt {

// The offset just past the last paragraph end of the run of the size bytes
// at bytes that begins at from (at most size); from when it holds none.
std::size_t ParagraphRunEnd(const char* bytes, std::size_t size, std::size_t from);

// The offset just past the last 0x06 of the size bytes at bytes; 0 for none.
// A line ends a few bytes before a block does, so the search, from the back,
// seldom goes far.
std::size_t PastLastParagraphEnd(const char* bytes, std::size_t size);

}  // namespace gleantxt
