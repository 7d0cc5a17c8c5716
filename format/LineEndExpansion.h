#pragma once
// Whole paragraphs made lines in one sweep: each 0x06 of a run becomes the
// line end, every other byte goes out as it is (or, in UTF-8, as its
// character). Short paragraphs are expanded sixteen bytes at a time through
// a table of where each byte goes, and a long line is searched for and
// copied whole: the work follows the bytes, not the lines. Where the line
// ends fall, to cut a full disk back to whole lines, comes from the same
// masks, a word of bits at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/WholeLines.h"

namespace gleantxt {

// How many bytes past its output a sweep may overwrite.
inline constexpr std::size_t kSweepPast = 16;

struct Expanded {
  std::size_t size = 0;     // bytes of output
  std::size_t lines = 0;    // line ends among them
  std::size_t leftOut = 0;  // bytes that stood for no character (UTF-8)
};

// Writes the paragraphs to out, each 0x06 made the line end (its first
// endSize bytes, one or two), and sets the bit of each line end's last byte
// in bits. Up to kSweepPast bytes past the output may be overwritten.
Expanded ExpandLineEnds(std::string_view paragraphs, char* out, std::array<char, 2> end, std::size_t endSize,
                        LineEndBits bits);

// The same in UTF-8, each byte as its character and each 0x06 made LF: up to
// three bytes of output for each byte, and kSweepPast past them overwritten.
// The bytes that are their own form go out in runs, stored sixteen at a
// time; only the others are looked up.
Expanded ExpandUtf8Lines(std::string_view paragraphs, char* out, LineEndBits bits);

}  // namespace gleantxt
