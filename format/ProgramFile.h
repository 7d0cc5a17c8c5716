#pragma once
// A Program editor file around a text, as the editor writes one: the
// header, the text, then the records the editor keeps after it. The records
// are the same bytes in every file but for four offsets, which follow from
// where the text ends, and the spelling of the application's name among
// them: this program writes one spelling, "texted.app".

#include <cstddef>
#include <string>
#include <string_view>

namespace gleantxt {

// The bytes that go before and after a text of this many bytes (at most
// kMostTextLength): head + text + tail is the file.
struct ProgramFrame {
  std::string head;
  std::string tail;
};
ProgramFrame FrameFor(std::size_t textLength);

// The whole file around the paragraphs, each ended by 0x06.
std::string ProgramFile(std::string_view paragraphs);

}  // namespace gleantxt
