#pragma once
// SCRN: ends each line with 0x0D alone. A terminal or a console window that
// shows it gets 0x0D 0x0A instead, so that every line stands on a row of its
// own rather than over the one before.

#include <string>
#include <string_view>

namespace gleantxt {

inline std::string ShownOnScreen(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size() + bytes.size() / 8);
  for (char byte : bytes) {
    shown += byte;
    if (byte == '\r') shown += '\n';
  }
  return shown;
}

}  // namespace gleantxt
