#pragma once
// The only case folding the program does: ASCII a to z, as DOS folded names
// and switches. Bytes 0x80 and above are never touched, whatever the locale.

#include <string>
#include <string_view>

namespace gleantxt {

constexpr char UpperCase(char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

constexpr char LowerCase(char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

inline std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& byte : upper) byte = UpperCase(byte);
  return upper;
}

}  // namespace gleantxt
