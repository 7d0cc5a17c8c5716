#pragma once
// Sources for the end-to-end tests, and the text their conversion gives.

#include <string>
#include <vector>

namespace gleantxt::e2e {

// A source in the generic layout: 38 bytes that are never converted (no
// 0x00 among them, so nothing more is skipped), the paragraphs, the end mark,
// and filler so that the file is longer than the default 1024-byte buffer.
inline std::string SourceOf(const std::vector<std::string>& paragraphs, std::size_t atLeast = 2048) {
  std::string bytes(38, 'H');
  for (const std::string& paragraph : paragraphs) bytes += paragraph + '\x06';
  bytes += '\x01';
  if (bytes.size() < atLeast) bytes.append(atLeast - bytes.size(), 'P');
  return bytes;
}

inline std::string LinesOf(const std::vector<std::string>& paragraphs) {
  std::string lines;
  for (const std::string& paragraph : paragraphs) lines += paragraph + "\r\n";
  return lines;
}

// Many numbered lines, so that a conversion takes long enough for others to
// meet it.
inline std::vector<std::string> BigParagraphs(std::size_t lines) {
  std::vector<std::string> paragraphs;
  for (std::size_t i = 0; i < lines; ++i) paragraphs.push_back("LINE " + std::to_string(i) + std::string(60, 'x'));
  return paragraphs;
}
inline std::string BigSource(std::size_t lines) { return SourceOf(BigParagraphs(lines)); }
inline std::string BigLines(std::size_t lines) { return LinesOf(BigParagraphs(lines)); }

// The 36 bytes a Program-editor file starts with, its length field (two bytes
// wide) giving `stated` bytes of text, and the text.
inline std::string EditorFile(const std::string& text, std::size_t stated) {
  const std::size_t field = (stated << 2) | 1;
  return std::string("\x37\0\0\x10\x6d\0\0\x10\x85\0\0\x10\xf4\x63\x08\x55", 16) + std::string("\x40\x01\0\0", 4) +
         std::string("\x5c\0\0\x10\x63\0\0\x10\0\0\0\0\x64\0\0\x10", 16) + static_cast<char>(field & 0xff) +
         static_cast<char>((field >> 8) & 0xff) + text;
}

}  // namespace gleantxt::e2e
