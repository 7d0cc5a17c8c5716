#pragma once
// A program's text cut into lines as it arrives, in pieces of any size, and
// handed on in batches: what is held never grows past one batch of output
// and, where the source cannot say beforehand where its last whole
// paragraph ends, the start of one unfinished paragraph. A paragraph of any
// length streams through.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "format/LineEndExpansion.h"
#include "format/LineForm.h"
#include "text/SpareBuffer.h"

namespace gleantxt {

class ParagraphStream {
 public:
  // Takes converted text, a batch of whole lines at a time (a line longer
  // than a batch in parts).
  using Sink = std::function<void(std::string_view)>;
  // As Sink, with the stream, which can tell where the batch's lines end.
  using BatchSink = std::function<void(std::string_view, const ParagraphStream&)>;
  // The bytes after the last paragraph end that are held, where it is not
  // known whether a paragraph end follows; past this they are taken to be
  // the start of a paragraph that ends, and stream through.
  static constexpr std::size_t kHeldAtMost = 1 << 20;

  ParagraphStream(LineForm form, Sink sink, const LineSteps& steps = ChosenSteps());
  ParagraphStream(LineForm form, BatchSink sink, const LineSteps& steps = ChosenSteps());

  // The text's whole paragraphs end this many bytes after its first byte:
  // no byte from there on is written, and none before it waits. Told before
  // the first Feed, by a source that can look at its end first.
  void WholeUpTo(std::uint64_t end) { wholeUpTo_ = end; }

  // The next bytes of the text. False once nothing more can be written: the
  // text has ended (a 0x01 where a paragraph would begin) or its whole
  // paragraphs are all fed, so the rest of the source need not be read.
  bool Feed(std::string_view bytes);
  // Hands on every line not yet handed on. The bytes of a paragraph that no
  // 0x06 ended are not part of the text and are dropped.
  void Finish();

  // Whether a 0x01 ended the text.
  bool TextEnded() const { return textEnded_; }
  // The bytes of the text fed so far, up to where it ended.
  std::uint64_t Fed() const { return fed_; }
  // How many bytes of the UTF-8 text stood for no character and were left
  // out.
  std::size_t LeftOut() const { return leftOut_; }

  // While a BatchSink takes a batch: how many of its first count bytes end
  // at the last line end among them, 0 where they end none. A byte of a
  // paragraph that reads as a line end (a stored 0x0A, a 0x07 in UTF-8) ends
  // no line here.
  std::size_t WholeWithin(std::size_t count) const;

 private:
  // Makes lines of the bytes, handing on each batch that fills.
  void Convert(std::string_view bytes);
  // Hands on the batch: all of it, or up to its last line end.
  void HandOn(bool all);

  LineMaker maker_;
  BatchSink sink_;
  std::optional<std::uint64_t> wholeUpTo_;
  std::uint64_t fed_ = 0;
  bool ended_ = false;
  bool textEnded_ = false;
  bool atParagraphStart_ = true;
  // Without a known end: the bytes after the last 0x06, and whether they
  // outgrew the hold and are streaming.
  std::string held_;
  bool streaming_ = false;
  // The thread's spares, kept for its next text.
  SpareBuffer outBuffer_;
  char* out_;
  std::size_t used_ = 0;
  // A bit for each byte of out_, set where a line ends: a batch is handed
  // on up to its last line end, so that it holds whole lines but for a
  // line longer than a batch.
  SpareBuffer endsBuffer_;
  std::uint64_t* ends_;
  std::size_t cleared_ = 0;  // words of ends_ cleared for this text
  std::size_t leftOut_ = 0;
};

}  // namespace gleantxt
