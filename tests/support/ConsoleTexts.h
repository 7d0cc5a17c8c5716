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
// What --help and -h add after the nine lines.
inline const std::string kHostsHelp =
    "On today's hosts:\r\n"
    "  --help, -h   Display this help screen.\r\n"
    "  --version    Display the version of the program.\r\n"
    "  --utf8       Writes the text as UTF-8, each line ended by LF.\r\n"
    "  --           Ends the switches: every word after it is a name.\r\n"
    "  A word with a '/' after its first byte is a name: psion/Music.opl.\r\n"
    "  Only a word that begins with '/' and holds no other '/' is a switch.\r\n"
    "  Exit status: 0 when nothing was lost, else the failure's number (see\r\n"
    "  gleantxt(1), EXIT STATUS).\r\n"
    "\r\n";
inline const std::string kTooFew = "Insufficient command line parameters\r\n";
inline const std::string kOverflow = "Overflow - Maybe /B buffer size too large? (max = 32767)\r\n";
inline const std::string kTooLongMessage =
    "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)\r\n";
inline const std::string kTooMany = "Too many command line parameters\r\n";

// The fallback line of a code without a message of its own, naming the word
// when the failure concerns one.
inline std::string Fallback(int code, const std::string& word = "") {
  const char* reason = "";
  switch (code) {
    case 5: reason = "Negative buffer size"; break;
    case 7: reason = "No memory to open a file"; break;
    case 13: reason = "Buffer size does not fit its type mark"; break;
    case 14: reason = "Out of memory"; break;
    case 24: reason = "Device timeout"; break;
    case 25: reason = "Device fault"; break;
    case 27: reason = "Out of paper"; break;
    case 54: reason = "Device cannot be used there"; break;
    case 63: reason = "Cannot position the file"; break;
    case 68: reason = "Device unavailable"; break;
    case 70: reason = "File in use or write-protected"; break;
    case 71: reason = "Disk not ready"; break;
    case 72: reason = "Disk-media error"; break;
    case 73: reason = "Requires DOS 3.0 or later"; break;
    case 75: reason = "Access denied"; break;
    case 76: reason = "Path not found"; break;
    default: reason = "Unknown failure"; break;
  }
  return "Error " + std::to_string(code) + " - " + reason + (word.empty() ? "" : " - " + word) + "\r\n";
}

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
