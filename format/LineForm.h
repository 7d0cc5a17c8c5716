#pragma once
// How a text's lines are written: the paragraph's bytes as they are stored
// and the device's line end, or UTF-8 ended by LF.

namespace gleantxt {

enum class LineForm { kAsStored, kUtf8 };

}  // namespace gleantxt
