/*
 * Supplies the exact bytes that tests compare with a run's output, and sources whose conversion is
 * known in advance. The constants carry CR LF on every host, while HostsHelp and Version take the
 * line end as a parameter because theirs follows the host. Fallback builds the numbered failure
 * lines from a code and an optional word. SourceWithParagraph and LinesFor belong together: given
 * the same length, one yields the program and the other the text it must become.
 */
#pragma once
// What the console must show, written out once for every test that checks it
// (not taken from the program's own tables, which the tests are there to check).

#include <cstddef>
#include <string>

namespace gleantxt::cases {

// The empty line at the end belongs to the screen, so a comparison of the whole output needs it.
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
// What --help and -h show, and --version, each line ended by the host's own
// line end ("\n" on POSIX, "\r\n" on Windows).
inline std::string HostsHelp(const std::string& end) {
  // The entries stand without a line end, since it differs by host; an empty entry becomes an
  // empty line.
  const char* const lines[] = {
      "Usage: gleantxt [OPTION]... [/Bn] SOURCE DESTINATION",
      "  or:  gleantxt [--dos] [-j N] [-v] -t DIR SOURCE...",
      "  or:  gleantxt [--dos] --stdout [SOURCE]",
      "  or:  gleantxt [--dos] --to-program TEXT PROGRAM",
      "  or:  gleantxt [--dos] [-j N] [-v] --to-program -t DIR TEXT...",
      "  or:  gleantxt [--dos] --to-program --stdout [TEXT]",
      "  or:  gleantxt --help | --version",
      "Convert a Psion OPL32 program, as the Program editor saves it, to plain text:",
      "one line for each paragraph, ended CR LF, its bytes as the Psion stored them.",
      "A SOURCE of - is standard input, a DESTINATION of - standard output.",
      "--to-program turns a text back into the program, as the editor saves it;",
      "a TEXT of - (or none, with --stdout) is standard input.",
      "With -t, a SOURCE or TEXT of - is a file of that name, as cp takes it.",
      "-t, --stdout and --to-program -t read a zipped backup (.zip) as the folder",
      "it holds; --to-program --stdout reads none.",
      "",
      "Options, anywhere before --, in either letter case but -T, long ones cut short:",
      "  -h, --help                  display this help and exit",
      "      --version               display the version, copyright, licence and exit",
      "      --utf8                  write the text in UTF-8, each line ended by LF",
      "  -t, --target-directory=DIR  convert every program among the sources into DIR",
      "  -j, --jobs=N                with -t: N conversions at once (default: CPUs)",
      "  -v, --verbose               with -t: list each source and its text, sum up",
      "  -c, --stdout                write the text of one source to standard output",
      "  -r, --to-program            turn texts back into programs",
      "      --textconv              as -c, a file of no text as kind, size, SHA-256",
      "      --dos                   with -t, -c, -r: the DOS bytes, CR LF, not UTF-8",
      "      --fsync                 flush each file to disk before it takes its name",
      "      --                      end the options: every word after it is a name",
      "",
      "DOS switches, anywhere before --, in either letter case:",
      "  /H, /?  display the DOS tool's help screen and exit",
      "  /Bn     read the source in blocks of n bytes (default 1024, max 32767)",
      "",
      "Exit status: 0 when nothing was lost, else the number of the failure.",
      "Full documentation: man gleantxt",
  };
  std::string text;
  // The end follows the last line too, so the text can be compared with a whole output and needs
  // nothing added.
  for (const char* line : lines) text += std::string(line) + end;
  return text;
}
// The caller passes the version number, so a new release leaves this text alone. With "1.0" and
// "\n" the first of the three lines is "gleantxt 1.0\n".
inline std::string Version(const std::string& version, const std::string& end) {
  return "gleantxt " + version + end + "Copyright (c) 2026 The gleantxt developers" + end +
         "MIT License: free to use, copy, change and pass on, with no warranty." + end;
}
// This message and the other three constants like it are whole lines without a number, unlike the
// lines Fallback makes.
inline const std::string kTooFew = "Insufficient command line parameters\r\n";
inline const std::string kOverflow = "Overflow - Maybe /B buffer size too large? (max = 32767)\r\n";
inline const std::string kTooLongMessage =
    "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)\r\n";
inline const std::string kTooMany = "Too many command line parameters\r\n";

// The fallback line of a code without a message of its own, naming the word
// when the failure concerns one.
inline std::string Fallback(int code, const std::string& word = "") {
  const char* reason = "";
  // A code not listed keeps its number and gets the general reason: 99 gives "Error 99 - Unknown
  // failure".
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
  // An empty word drops its dash as well. The word goes in unchanged, so the caller spells it as
  // the console shows it: 76 with "NODIR" gives "Error 76 - Path not found - NODIR" and CR LF.
  return "Error " + std::to_string(code) + " - " + reason + (word.empty() ? "" : " - " + word) + "\r\n";
}

// A source whose second paragraph is `paragraph` bytes long: it converts
// only with a buffer larger than that, so a run shows which /B value won.
inline std::string SourceWithParagraph(std::size_t paragraph) {
  // 39 bytes stand before the first paragraph: a zero, 37 times H and a Z. Each paragraph ends in
  // 0x06, and 0x01 ends the text before the zero padding. The literal is split before CD because C
  // and D are hex digits, which the escape \x06 would otherwise swallow.
  return std::string(1, '\0') + std::string(37, 'H') + "Z" + "AB\x06" + std::string(paragraph, 'L') +
         "\x06" "CD\x06\x01" + std::string(4000, '\0');
}
// The expected text of SourceWithParagraph for the same length: each 0x06 has become CR LF, and
// the leading bytes, the end mark and the padding leave nothing. A length of 3 gives AB, LLL and
// CD, each on its own line.
inline std::string LinesFor(std::size_t paragraph) {
  return "AB\r\n" + std::string(paragraph, 'L') + "\r\nCD\r\n";
}

}  // namespace gleantxt::cases
