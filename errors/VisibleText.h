#pragma once
// Names in messages are shown, never obeyed: a control byte of a file name
// sent to a terminal as it is could move the cursor, retitle the window or
// worse, so every message shows it as an escape.

#include <string>
#include <string_view>

namespace gleantxt {

// The text with each byte below 0x20 and the byte 0x7F written as "\x"
// and two upper-case hex digits ("\x1B" for ESC); every other byte, '\'
// included, as it is.
std::string VisibleText(std::string_view text);

}  // namespace gleantxt
