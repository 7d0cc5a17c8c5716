#include "errors/VisibleText.h"

#include <cstddef>

#include "platform/Platform.h"

namespace gleantxt {

namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

void Escape(unsigned char value, std::string& shown) {
  shown += "\\x";
  shown += kHex[value >> 4];
  shown += kHex[value & 0x0F];
}

bool Continues(unsigned char value) { return (value & 0xC0) == 0x80; }

}  // namespace

// Only such a sequence's bytes 0x80 to 0x9F are not controls themselves.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!Continues(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  // Overlong forms, the surrogates and what lies past U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

std::string VisibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto value = static_cast<unsigned char>(text[at]);
    if (value < 0x20 || value == 0x7F) {
      Escape(value, shown);
      ++at;
      continue;
    }
    if (value < 0x80) {
      shown += text[at++];
      continue;
    }
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) {
      // A byte of no character: 0x80 to 0x9F is a control to a terminal
      // that reads bytes as Latin-1; the rest are letters there.
      if (value <= 0x9F && !kHighControlsAreLetters) {
        Escape(value, shown);
      } else {
        shown += text[at];
      }
      ++at;
      continue;
    }
    // U+0080 to U+009F, the controls of the second set, spelt in UTF-8.
    const bool control = value == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    for (std::size_t i = 0; i < length; ++i) {
      if (control) {
        Escape(static_cast<unsigned char>(text[at + i]), shown);
      } else {
        shown += text[at + i];
      }
    }
    at += length;
  }
  return shown;
}

}  // namespace gleantxt
