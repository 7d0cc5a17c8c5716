#pragma once
// The two bytes of the Program editor's text that the conversion acts on:
// every paragraph ends with the first, and the text ends before the second
// where it begins a paragraph (the layout records follow it).

namespace gleantxt {

inline constexpr char kParagraphEnd = '\x06';
inline constexpr char kTextEnd = '\x01';

}  // namespace gleantxt
