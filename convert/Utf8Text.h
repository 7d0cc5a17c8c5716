#pragma once
// Text for today's editors. The Program editor stores its text in
// Windows-1252, with a few control bytes of its own among it (a line break,
// a non-breaking space, a picture, ...); this gives each byte the character
// it stands for, in UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace gleantxt {

// A byte that stands for nothing plain text can hold: a picture, or one of
// the bytes Windows-1252 leaves undefined.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character a byte of the editor's text stands for, or kNoCharacter.
char32_t CharacterOf(unsigned char byte);

// Appends the UTF-8 form of the bytes to out. Gives the number of bytes that
// stood for no character and were left out.
std::size_t AppendUtf8(std::string_view bytes, std::string& out);

}  // namespace gleantxt
