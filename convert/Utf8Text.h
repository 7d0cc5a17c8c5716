#pragma once
// Text for today's editors. The Program editor stores its text in
// Windows-1252, with a few control bytes of its own among it (a line break,
// a non-breaking space, a picture, ...); this gives each byte the character
// it stands for, in UTF-8.
//
// Most bytes of a program (ASCII letters, digits, tabs) are their own UTF-8
// form, so a line goes out in runs of bytes copied as they are, and only the
// bytes between the runs are looked up one by one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gleantxt {

// A byte that stands for nothing plain text can hold: a picture, or one of
// the bytes Windows-1252 leaves undefined.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character a byte of the editor's text stands for, or kNoCharacter.
char32_t CharacterOf(unsigned char byte);

// The UTF-8 form of a byte: none for a byte that stands for no character.
struct Utf8Form {
  std::array<char, 3> bytes;
  std::uint8_t size;
  std::string_view View() const { return {bytes.data(), size}; }
};
const Utf8Form& Utf8FormOf(unsigned char byte);

// The index of the first byte at or after from that is not its own UTF-8
// form, or the size of bytes when there is none.
std::size_t NextChanged(std::string_view bytes, std::size_t from = 0);

// Hands the UTF-8 form of the bytes to put(std::string_view) in pieces: each
// run of bytes that are their own form at once, each other character on its
// own. firstChanged is NextChanged(bytes), when the caller knows it. Gives
// the number of bytes that stood for no character and were left out.
template <typename Put>
std::size_t PutUtf8(std::string_view bytes, Put&& put, std::size_t firstChanged) {
  std::size_t leftOut = 0;
  std::size_t from = 0;
  for (std::size_t changed = firstChanged;; changed = NextChanged(bytes, from)) {
    if (changed > from) put(bytes.substr(from, changed - from));
    if (changed == bytes.size()) return leftOut;
    const Utf8Form& form = Utf8FormOf(static_cast<unsigned char>(bytes[changed]));
    if (form.size == 0) {
      ++leftOut;
    } else {
      put(form.View());
    }
    from = changed + 1;
  }
}

// Appends the UTF-8 form of the bytes to out. Gives the number of bytes that
// stood for no character and were left out.
std::size_t AppendUtf8(std::string_view bytes, std::string& out);

}  // namespace gleantxt
