#pragma once
// The way back from a text to the Program editor's paragraphs: exactly the
// inverse of what the conversion writes, each line one paragraph ended by
// 0x06.
//
// The DOS form's text ends each line with CR LF and keeps every other byte
// as the Psion stored it. Today's text is UTF-8: a line ends with LF, or
// with CR LF as an editor on Windows saves it, and a last line without
// either is a line too; a byte order mark before it is dropped; each
// character comes back as the byte it came from (ByteOfCharacter).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/EditorFormat.h"
#include "format/LineForm.h"

namespace gleantxt {

// Why a text cannot become a program, and where: the line and the column
// counted from 1, the column in characters of today's text (in bytes of the
// DOS form's).
struct TextFault {
  enum class Kind {
    kNotUtf8,      // bytes that are no UTF-8
    kNoByte,       // a character the editor's text has no byte for
    kTextEndFirst, // a line that begins with 0x01, where the editor's text ends
    kTooLong,      // the text passes what the length field can state
  };
  Kind kind;
  std::size_t line;
  std::size_t column;
  char32_t character = 0;  // the character of kNoByte
};

// The most bytes of text a program's length field states, as a size.
inline constexpr std::size_t kMostTextLength = static_cast<std::size_t>(kLongestText);

// The paragraphs of a text that arrives in pieces of any size: each piece's
// whole lines are converted as it comes, and the line it leaves unfinished
// is kept until its end comes, so that what is held never grows past the
// longest line.
class TextToParagraphs {
 public:
  explicit TextToParagraphs(LineForm form, std::size_t mostLength = kMostTextLength)
      : form_(form), mostLength_(mostLength) {}

  // Appends the paragraphs of the lines the bytes finish to out. A fault
  // stops the text; nothing after it is read.
  std::optional<TextFault> Feed(std::string_view bytes, std::string& out);
  // Appends the last line's paragraph, which needs no line end.
  std::optional<TextFault> Finish(std::string& out);
  // The paragraph bytes given so far.
  std::size_t Length() const { return length_; }

 private:
  // Where the first (last) line end of the bytes ends, or 0 for none.
  std::size_t LineEndAfter(std::string_view bytes, bool last) const;
  std::optional<TextFault> Convert(std::string_view lines, std::string& out);

  LineForm form_;
  std::size_t mostLength_;
  std::size_t length_ = 0;
  std::size_t line_ = 1;
  bool started_ = false;
  std::string unfinished_;
};

// Appends the paragraphs of the text to out, each ended by 0x06. A fault
// stops it; what out holds then is of no use. mostLength is the limit of the
// paragraphs' bytes, kMostTextLength but where a test wants a small one.
std::optional<TextFault> AppendParagraphs(std::string_view text, LineForm form, std::string& out,
                                          std::size_t mostLength = kMostTextLength);

}  // namespace gleantxt
