#include "format/Utf8Text.h"

#include <algorithm>
#include <bit>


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

constexpr std::array<char32_t, 256> MakeCharacters() {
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
  // Non-breaking space: a plain space, as the programs' published texts
  // write it, so that a search for "LOCAL evstat" finds the line the editor
  // shows so.
  table[0x10] = U' ';
  return table;
}

constexpr std::array<char32_t, 256> kCharacters = MakeCharacters();

constexpr std::array<Utf8Form, 256> MakeForms() {
  std::array<Utf8Form, 256> forms{};
  for (std::size_t byte = 0; byte < forms.size(); ++byte) {
    const char32_t c = kCharacters[byte];
    Utf8Form& form = forms[byte];
    if (c == kNoCharacter) {
      form.size = 0;
    } else if (c < 0x80) {
      form.bytes = {static_cast<char>(c)};
      form.size = 1;
    } else if (c < 0x800) {
      form.bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      form.size = 2;
    } else {
      // Every character of the table lies below U+10000.
      form.bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
      form.size = 3;
    }
  }
  return forms;
}

constexpr std::array<Utf8Form, 256> kForms = MakeForms();

// A byte above 0x7F is never its own form: its character takes two bytes or
// more, even where the character has its number.
constexpr bool IsOwnForm(unsigned char byte) { return byte < 0x80 && kCharacters[byte] == byte; }

// The bytes ChangedMask takes as their own form: every byte below 0x80 but
// the editor's 0x07 to 0x10 that change, which are all but the tab and the
// carriage return. A change of the table must change both.
constexpr bool OwnFormByRange(unsigned char byte) {
  return byte < 0x80 && (byte < 0x07 || byte > 0x10 || byte == 0x09 || byte == 0x0D);
}
static_assert([] {
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (IsOwnForm(static_cast<unsigned char>(byte)) != OwnFormByRange(static_cast<unsigned char>(byte))) return false;
  }
  return true;
}());

// The way back: each character the table gives, the byte it came from.
// Where several bytes give one, the plain one comes back (a tab, a space:
// the editor's non-breaking tab and its visible and non-breaking spaces are
// only shown so), but for the soft hyphen, which the editor keeps as its own
// potential hyphen. 0x06 ends a paragraph and 0x07 (a new line) a line:
// those are line ends, never characters of a line.
constexpr std::array<std::int16_t, 256> MakeLowBytes() {
  std::array<std::int16_t, 256> bytes{};
  bytes.fill(-1);
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t c = kCharacters[byte];
    if (byte == 0x06 || byte == 0x07 || c >= 0x100 || bytes[c] != -1) continue;
    bytes[c] = static_cast<std::int16_t>(byte);
  }
  bytes[U' '] = 0x20;
  bytes[0xAD] = 0x0C;
  return bytes;
}
constexpr std::array<std::int16_t, 256> kLowBytes = MakeLowBytes();

struct HighByte {
  char32_t character;
  unsigned char byte;
};
constexpr std::size_t kHighCount = [] {
  std::size_t count = 0;
  for (char32_t c : kCharacters) count += c != kNoCharacter && c >= 0x100;
  return count;
}();
constexpr std::array<HighByte, kHighCount> kHighBytes = [] {
  std::array<HighByte, kHighCount> high{};
  std::size_t at = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (kCharacters[byte] != kNoCharacter && kCharacters[byte] >= 0x100) high[at++] = {kCharacters[byte], static_cast<unsigned char>(byte)};
  }
  std::sort(high.begin(), high.end(), [](const HighByte& a, const HighByte& b) { return a.character < b.character; });
  return high;
}();

}  // namespace

int ByteOfCharacter(char32_t character) {
  if (character < 0x100) return kLowBytes[character];
  const auto found = std::lower_bound(kHighBytes.begin(), kHighBytes.end(), character,
                                      [](const HighByte& high, char32_t c) { return high.character < c; });
  return found != kHighBytes.end() && found->character == character ? found->byte : -1;
}

char32_t CharacterOf(unsigned char byte) { return kCharacters[byte]; }

const Utf8Form& Utf8FormOf(unsigned char byte) { return kForms[byte]; }

const std::array<Utf8Form, 256>& Utf8Forms() { return kForms; }

}  // namespace gleantxt
