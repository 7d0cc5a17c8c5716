#pragma once
// The steps that make paragraphs lines, each in a portable form that any
// processor runs and, where the build has them, in vector instructions. The
// steps a run uses are chosen once, at the first use, as the processor
// allows; the portable ones stay at hand, for the tests to hold the two
// against each other on any machine.

#include <array>
#include <cstddef>
#include <string_view>

#include "format/WholeLines.h"

namespace gleantxt {

struct Expanded {
  std::size_t size = 0;     // bytes of output
  std::size_t lines = 0;    // line ends among them
  std::size_t leftOut = 0;  // bytes that stood for no character (UTF-8)
};

struct LineSteps {
  const char* name;
  // The offset just past the last 0x06 of the size bytes at bytes; 0 for
  // none.
  std::size_t (*pastLastParagraphEnd)(const char* bytes, std::size_t size);
  // Writes the bytes to out, each 0x06 made the line end (its first endSize
  // bytes, one or two) and every other byte as it is, and sets the bit of
  // each line end's last byte in bits. The bytes need not end with a 0x06:
  // a piece of a paragraph goes out as it comes. Up to kSweepPast bytes past
  // the output may be overwritten.
  Expanded (*expandStored)(std::string_view bytes, char* out, std::array<char, 2> end, std::size_t endSize,
                           LineEndBits bits);
  // The same in UTF-8, each byte as its character and each 0x06 made LF: up
  // to three bytes of output for each byte.
  Expanded (*expandUtf8)(std::string_view bytes, char* out, LineEndBits bits);
};

// How many bytes past its output a sweep may overwrite.
inline constexpr std::size_t kSweepPast = 16;

const LineSteps& PortableSteps();
// The steps of this build and processor, chosen at the first call.
const LineSteps& ChosenSteps();

// Each step's two forms, for the table of steps. The vector forms exist
// only in a build that has them (format/Simd.h).
std::size_t PastLastParagraphEndPortable(const char* bytes, std::size_t size);
std::size_t PastLastParagraphEndSse2(const char* bytes, std::size_t size);
Expanded ExpandStoredPortable(std::string_view bytes, char* out, std::array<char, 2> end, std::size_t endSize,
                              LineEndBits bits);
Expanded ExpandStoredSsse3(std::string_view bytes, char* out, std::array<char, 2> end, std::size_t endSize,
                           LineEndBits bits);
Expanded ExpandUtf8Portable(std::string_view bytes, char* out, LineEndBits bits);
Expanded ExpandUtf8Sse2(std::string_view bytes, char* out, LineEndBits bits);

}  // namespace gleantxt
