#pragma once

#include <string>
#include <string_view>

#include "files/DestinationFile.h"

namespace gleantxt {

// A line written whole, as the conversion writes a paragraph: its bytes and
// the 0x06 that ends it.
inline void WriteLine(DestinationFile& destination, std::string_view text) {
  std::string paragraph(text);
  paragraph += '\x06';
  destination.WriteParagraphs(paragraph);
}

}  // namespace gleantxt
