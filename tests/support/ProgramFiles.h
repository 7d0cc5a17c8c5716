#pragma once
// Program editor files made for the tests: the editor's fixed header, a
// length field that states the text's length, the text, then the 0x01 that
// ends it and a few bytes of layout records after it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gleantxt::programs {

// The text of the paragraphs, each ended by 0x06, as the editor stores it.
inline std::string Text(const std::vector<std::string>& paragraphs) {
  std::string text;
  for (const std::string& paragraph : paragraphs) text += paragraph + '\x06';
  return text;
}

// A whole file around the text; the length field is four bytes wide when
// the text is too long for two.
inline std::string File(std::string_view text, std::string_view after = "\x01LAYOUT") {
  std::string file("\x37\x00\x00\x10\x6D\x00\x00\x10\x85\x00\x00\x10\xF4\x63\x08\x55", 16);
  file += std::string("\x2A\x01\x00\x00", 4);
  file += std::string("\x5C\x00\x00\x10\x63\x00\x00\x10\x00\x00\x00\x00\x64\x00\x00\x10", 16);
  const std::uint64_t length = text.size();
  if (length < (1U << 14)) {
    const std::uint32_t field = static_cast<std::uint32_t>(length << 2) | 0x01;
    file += static_cast<char>(field & 0xFF);
    file += static_cast<char>(field >> 8);
  } else {
    const std::uint32_t field = static_cast<std::uint32_t>(length << 3) | 0x03;
    for (int i = 0; i < 4; ++i) file += static_cast<char>((field >> (8 * i)) & 0xFF);
  }
  file += text;
  file += after;
  return file;
}

// A program of these lines.
inline std::string Program(const std::vector<std::string>& lines) { return File(Text(lines)); }

}  // namespace gleantxt::programs
