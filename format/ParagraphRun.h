#pragma once
// The whole paragraphs of a block that go out together: from where the scan
// stands up to the last 0x06 of the block, or up to the first paragraph that
// begins with a 0x01 (where the text ends). The text-end byte is searched
// for and the last paragraph end is searched for from the back, so neither
// a paragraph nor its end costs anything of its own.

#include <cstddef>

#include "format/LineSteps.h"

namespace gleantxt {

// The offset just past the last paragraph end of the run of the size bytes
// at bytes that begins at from (at most size); from when it holds none.
std::size_t ParagraphRunEnd(const char* bytes, std::size_t size, std::size_t from,
                            const LineSteps& steps = ChosenSteps());

// The offset of the first 0x01 among the size bytes at bytes that begins a
// paragraph: the first byte when atParagraphStart, else one right after a
// 0x06. size when there is none. Only such a 0x01 ends the text; any other
// is a byte of its paragraph.
std::size_t TextEndIn(const char* bytes, std::size_t size, bool atParagraphStart);

// The offset just past the last 0x06 of the size bytes at bytes; 0 for none.
inline std::size_t PastLastParagraphEnd(const char* bytes, std::size_t size,
                                        const LineSteps& steps = ChosenSteps()) {
  return steps.pastLastParagraphEnd(bytes, size);
}

}  // namespace gleantxt
