#pragma once
// Paragraphs made lines, for every form: each 0x06 becomes the line end,
// every other byte goes out as it is (or, in UTF-8, as its character). The
// bytes come in pieces of any size, whole paragraphs or parts of one, and
// go out in one sweep each: short paragraphs are expanded sixteen bytes at
// a time through a table of where each byte goes, and a long line is
// searched for and copied whole, so the work follows the bytes, not the
// lines. Where the line ends fall, to cut a full disk back to whole lines,
// comes from the same masks, a word of bits at a time.

#include <array>
#include <cstddef>
#include <string_view>

#include "format/LineForm.h"
#include "format/LineSteps.h"
#include "format/WholeLines.h"

namespace gleantxt {

class LineMaker {
 public:
  // The line end is one or two bytes, used when the form keeps the bytes
  // as stored; UTF-8 lines end with LF.
  LineMaker(LineForm form, std::string_view lineEnd, const LineSteps& steps = ChosenSteps());

  LineForm Form() const { return form_; }
  std::string_view LineEnd() const { return {end_.data(), endSize_}; }
  // The most output one byte can become: its line end, or its widest UTF-8
  // form.
  std::size_t Widest() const { return form_ == LineForm::kUtf8 ? 3 : endSize_; }

  // Writes the lines of the bytes to out, which has room for Widest() bytes
  // of output for each byte and kSweepPast more, and notes the line ends in
  // bits (none when it has no words).
  Expanded Make(std::string_view bytes, char* out, LineEndBits bits = {}) const {
    return form_ == LineForm::kUtf8 ? steps_->expandUtf8(bytes, out, bits)
                                    : steps_->expandStored(bytes, out, end_, endSize_, bits);
  }

 private:
  LineForm form_;
  std::array<char, 2> end_{};
  std::size_t endSize_ = 0;
  const LineSteps* steps_;
};

}  // namespace gleantxt
