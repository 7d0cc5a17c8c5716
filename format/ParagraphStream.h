#pragma once
// A program's text cut into lines as it arrives, in pieces of any size: the
// paragraph that a piece leaves unfinished is kept until its end comes, so
// a paragraph of any length converts, and what is held never grows past the
// longest paragraph and one batch of output.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "format/LineForm.h"

namespace gleantxt {

class ParagraphStream {
 public:
  // Takes converted text, a batch of whole lines at a time.
  using Sink = std::function<void(std::string_view)>;

  ParagraphStream(LineForm form, Sink sink) : form_(form), sink_(std::move(sink)) {}

  // The next bytes of the text. False once the text has ended (a 0x01 where
  // a paragraph would begin): nothing after it is ever written, so the rest
  // of the source need not be read.
  bool Feed(std::string_view bytes);
  // Hands on every line not yet handed on. The bytes of a paragraph that no
  // 0x06 ended are not part of the text and are dropped.
  void Finish();

  // How many bytes of the UTF-8 text stood for no character and were left
  // out.
  std::size_t LeftOut() const { return leftOut_; }

 private:
  void WriteLine(std::string_view paragraph);
  // Paragraphs, each ended by its 0x06, none of them holding a 0x01.
  void WriteParagraphs(std::string_view paragraphs);
  // Hands on what is held once a batch is full.
  void HandOnBatch();

  LineForm form_;
  Sink sink_;
  bool ended_ = false;
  std::string unfinished_;
  std::string out_;
  std::size_t leftOut_ = 0;
};

}  // namespace gleantxt
