#pragma once
// The texts the program shows of itself: the DOS tool's help screen, and the
// help and version of today's hosts.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Options.h"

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

// The line on standard error after the screen, when the program is run with
// no words at all by someone at a terminal.
inline constexpr std::string_view kBareRunHint =
    "Options of today's hosts, -t DIR for a whole backup among them: gleantxt --help";

// The forms of the command, one Usage: line each, the program's name left
// out. A new form adds its line here.
inline constexpr std::array<std::string_view, 7> kUsageForms = {
    "[OPTION]... [/Bn] SOURCE DESTINATION",
    "[--dos] [-j N] [-v] -t DIR SOURCE...",
    "[--dos] --stdout [SOURCE]",
    "[--dos] --to-program TEXT PROGRAM",
    "[--dos] [-j N] [-v] --to-program -t DIR TEXT...",
    "[--dos] --to-program --stdout [TEXT]",
    "--help | --version",
};

// The lines of --help, without their line ends: the Usage: lines, what the
// program does, the options of the table one per line, then the DOS
// switches.
std::vector<std::string> HostsHelp(std::span<const OptionRow> options);

// The lines of --version: the name and version, the copyright, the licence.
std::vector<std::string> VersionText(std::string_view version);

}  // namespace gleantxt
