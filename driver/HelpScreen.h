#pragma once

#include <array>
#include <string_view>

namespace gleantxt {

// The DOS tool's nine lines, which /H and /? show byte for byte.
inline constexpr std::array<std::string_view, 9> kHelpScreen = {
    "Converts native Psion OPL32 source code to plain text, v1.0",
    "",
    "GLEANTXT [/H | /? | /Bn] source destination",
    "",
    "  /H, /?       Display this help screen.",
    "  /Bn          Sets the buffer size to n bytes (max=32767, default=1024).",
    "  source       Specifies the file to be converted.",
    "  destination  Specifies the directory and/or filename for the new file.",
    "",
};

inline constexpr const std::array<std::string_view, 9>& HelpScreen() { return kHelpScreen; }

// What --help and -h show after the nine lines: what today's hosts add.
inline constexpr std::array<std::string_view, 10> kHostsHelpScreen = {
    "On today's hosts:",
    "  --help, -h   Display this help screen.",
    "  --version    Display the version of the program.",
    "  --utf8       Writes the text as UTF-8, each line ended by LF.",
    "  --           Ends the switches: every word after it is a name.",
    "  A word with a '/' after its first byte is a name: psion/Music.opl.",
    "  Only a word that begins with '/' and holds no other '/' is a switch.",
    "  Exit status: 0 when nothing was lost, else the failure's number (see",
    "  gleantxt(1), EXIT STATUS).",
    "",
};

}  // namespace gleantxt
