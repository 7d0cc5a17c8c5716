// A text back to paragraphs on any input: the same paragraphs, or the same
// fault at the same line and column, whether it comes whole or in pieces
// of the size the first byte gives; never more paragraph bytes than the
// text has, and one for a last line without a line end; and, where it
// converts, a program that the reader finds its whole text in, which comes
// back as the same text's lines.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "format/EditorFormat.h"
#include "format/ParagraphStream.h"
#include "format/ProgramFile.h"
#include "format/TextParagraphs.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool SameFault(const std::optional<gleantxt::TextFault>& a, const std::optional<gleantxt::TextFault>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->kind == b->kind && a->line == b->line && a->column == b->column && a->character == b->character);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using gleantxt::LineForm;
  const LineForm form = (data[0] & 0x80) != 0 ? LineForm::kUtf8 : LineForm::kAsStored;
  const std::size_t step = 1 + (data[0] & 0x3F);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string whole;
  const std::optional<gleantxt::TextFault> expected = gleantxt::AppendParagraphs(text, form, whole);
  gleantxt::TextToParagraphs pieces(form);
  std::string out;
  std::optional<gleantxt::TextFault> fault;
  for (std::size_t at = 0; at < text.size() && !fault; at += step) fault = pieces.Feed(text.substr(at, step), out);
  if (!fault) fault = pieces.Finish(out);
  if (!SameFault(fault, expected)) Fail("pieces and the whole text differ in their fault");
  if (expected) return 0;
  if (out != whole || pieces.Length() != whole.size()) Fail("pieces and the whole text differ");
  if (whole.size() > text.size() + 1) Fail("more paragraph bytes than the text has");

  const std::string program = gleantxt::ProgramFile(whole);
  const std::optional<gleantxt::EditorText> found =
      gleantxt::FindEditorText(std::span<const char>(program.data(), gleantxt::kEditorHeaderSize));
  if (!found || found->end != static_cast<std::int64_t>(found->position - 1 + whole.size())) {
    Fail("the reader does not find the text where the program put it");
  }
  // Its lines, back once more and out again, give the same lines: what
  // comes back from a text is a fixed point of there and back, but for a
  // CR right before a line end, which today's text reads as a Windows line
  // end.
  std::string lines;
  gleantxt::ParagraphStream stream(form, [&lines](std::string_view bytes) { lines += bytes; });
  stream.Feed(std::string_view(program).substr(static_cast<std::size_t>(found->position - 1)));
  stream.Finish();
  std::string again;
  if (gleantxt::AppendParagraphs(lines, form, again)) Fail("the program's own text is refused");
  std::string linesAgain;
  gleantxt::ParagraphStream streamAgain(form, [&linesAgain](std::string_view bytes) { linesAgain += bytes; });
  streamAgain.Feed(again);
  streamAgain.Finish();
  if (form == LineForm::kUtf8) {
    for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at)) lines.erase(at, 1);
  }
  if (linesAgain != lines) Fail("there and back does not give the same text");
  return 0;
}
