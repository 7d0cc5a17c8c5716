#pragma once
// Whether a stream of bytes given in pieces is text as today's tools take
// it: well-formed UTF-8 and no NUL byte. A file that is not is shown to git
// by a line of its own rather than as raw bytes.

#include <string_view>

namespace gleantxt {

class TextCheck {
 public:
  void Add(std::string_view bytes);
  // After the last piece: whether every byte was text, no character left
  // unfinished.
  bool IsText() const { return !bad_ && needed_ == 0; }

 private:
  int needed_ = 0;  // continuation bytes still due
  // The range the next continuation byte must be in: narrower after a few
  // lead bytes, which rules out overlong forms, surrogates and characters
  // past U+10FFFF.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  bool bad_ = false;
};

}  // namespace gleantxt
