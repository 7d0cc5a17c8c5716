#pragma once
// What the console must show, written out once for every test that checks it
// (not taken from the program's own tables, which the tests are there to check).

#include <cstddef>
#include <string>

namespace gleantxt::cases {

inline const std::string kHelp =
    "Converts native Psion OPL32 source code to plain text, v1.0\r\n"
    "\r\n"
    "GLEANTXT [/H | /? | /Bn] source destination\r\n"
    "\r\n"
    "  /H, /?       Display this help screen.\r\n"
    "  /Bn          Sets the buffer size to n bytes (max=32767, default=1024).\r\n"
    "  source       Specifies the file to be converted.\r\n"
    "  destination  Specifies the directory and/or filename for the new file.\r\n"
    "\r\n";
inline const std::string kTooFew = "Insufficient command line parameters\r\n";
inline const std::string kOverflow = "Overflow - Maybe /B buffer size too large? (max = 32767)\r\n";
inline const std::string kTooLongMessage =
    "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)\r\n";

// A source whose second paragraph is `paragraph` bytes long: it converts
// only with a buffer larger than that, so a run shows which /B value won.
inline std::string SourceWithParagraph(std::size_t paragraph) {
  return std::string(1, '\0') + std::string(37, 'H') + "Z" + "AB\x06" + std::string(paragraph, 'L') +
         "\x06" "CD\x06\x01" + std::string(4000, '\0');
}
inline std::string LinesFor(std::size_t paragraph) {
  return "AB\r\n" + std::string(paragraph, 'L') + "\r\nCD\r\n";
}

}  // namespace gleantxt::cases
