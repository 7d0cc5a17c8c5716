#pragma once
// Names in messages are shown, never obeyed: a control byte of a file name
// sent to a terminal as it is could move the cursor, retitle the window or
// worse, so every message shows it as an escape.

#include <cstddef>
#include <string>
#include <string_view>

namespace gleantxt {

// The text with each control written as "\x" and two upper-case hex
// digits a byte ("\x1B" for ESC): the bytes below 0x20 and 0x7F, the
// controls U+0080 to U+009F in UTF-8 ("\xC2\x9B"), and a byte 0x80 to
// 0x9F that is no part of a UTF-8 character ("\x9B"), which a terminal
// reading Latin-1 obeys as the same controls, where the host's names are
// not in a code page that makes them letters. Every other byte, '\'
// included, as it is.
std::string VisibleText(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0
// (an ASCII byte is none).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);

}  // namespace gleantxt
