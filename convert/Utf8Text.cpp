#include "convert/Utf8Text.h"

#include <array>
#include <cstdint>

namespace gleantxt {

namespace {

// Windows-1252 is Latin-1 but for 0x80 to 0x9F, where it has printable
// characters instead of controls, and five bytes with no meaning.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC,       kNoCharacter, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,       0x2021,
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kNoCharacter, 0x017D, kNoCharacter,
    kNoCharacter, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022, 0x2013,       0x2014,
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kNoCharacter, 0x017E, 0x0178,
};

constexpr std::array<char32_t, 256> MakeTable() {
  std::array<char32_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = static_cast<char32_t>(byte);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) table[0x80 + i] = kHighControls[i];
  // The editor's own characters, each as the plain character nearest to
  // what the editor shows.
  table[0x07] = U'\n';          // line break: a new line
  table[0x08] = U'\f';          // page break: form feed, plain text's page break
  table[0x0A] = U'\t';          // non-breaking tab: a tab
  table[0x0B] = 0x2011;         // non-breaking hyphen
  table[0x0C] = 0x00AD;         // potential hyphen: soft hyphen
  table[0x0E] = kNoCharacter;   // picture: its object is not in the text
  table[0x0F] = U' ';           // visible space: a space the editor marks
  table[0x10] = 0x00A0;         // non-breaking space
  return table;
}

constexpr std::array<char32_t, 256> kCharacters = MakeTable();

}  // namespace

char32_t CharacterOf(unsigned char byte) { return kCharacters[byte]; }

std::size_t AppendUtf8(std::string_view bytes, std::string& out) {
  std::size_t leftOut = 0;
  for (const char byte : bytes) {
    const char32_t c = kCharacters[static_cast<unsigned char>(byte)];
    if (c == kNoCharacter) {
      ++leftOut;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Every character of the table lies below U+10000.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return leftOut;
}

}  // namespace gleantxt
