#include "errors/VisibleText.h"

namespace gleantxt {

std::string VisibleText(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F) {
      shown += "\\x";
      shown += kHex[value >> 4];
      shown += kHex[value & 0x0F];
    } else {
      shown += byte;
    }
  }
  return shown;
}

}  // namespace gleantxt
