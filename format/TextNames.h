#pragma once
// Where the text of a program goes in a target folder: the program's own
// name, exactly as it is spelt, with its ending made ".txt". Two such names
// that a disk folding case takes for one are equal UpperCased.

#include <optional>
#include <string>
#include <string_view>

namespace gleantxt {

// Music gives Music.txt, TESTOPX.OPL gives TESTOPX.txt, "My Prog" gives
// "My Prog.txt": a final ".opl" in any case is replaced, else ".txt" is
// added. A name that is only ".opl" keeps it, as it has nothing before it.
std::string TextName(std::string_view programName);

// The way back: Music.txt gives Music, TESTOPX.TXT gives TESTOPX, the
// final ".txt" in any case removed and nothing added; nothing for a name
// without that ending, or one that is only ".txt".
std::optional<std::string> ProgramName(std::string_view textName);

// The program's name on the way back for a text named by the user (taken
// whatever its name: ProgramName, else the name itself) or met in a folder
// (ProgramName, else empty: the file is no text to take).
std::string ProgramTargetName(std::string_view textName, bool named);

// Why a file met in a folder on the way back is skipped: a text is taken by
// its name alone.
inline constexpr std::string_view kNotATextName = "not a NAME.txt text";

}  // namespace gleantxt
