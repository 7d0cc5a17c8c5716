#pragma once

#include <array>
#include <string_view>

namespace gleantxt {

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

}  // namespace gleantxt
