#pragma once
// The one conversion between Windows' own wide text and the bytes the
// program works in. Those bytes are in the console's code page: a name the
// user typed, the name that is opened and the name a message shows are then
// the same characters. Without a console, the OEM code page stands in, as it
// is what a console would start with.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace gleantxt {

UINT ConsoleCodePage();

// A character the code page cannot hold becomes the unmapped byte, never a
// look-alike: with '?', a name is then refused as a wildcard instead of
// opening another file.
std::string FromWide(std::wstring_view text, UINT codePage, char unmapped = '?');
std::wstring ToWide(std::string_view bytes, UINT codePage);

// The arguments after the program's name, split by the rules of Windows'
// own CommandLineToArgvW: blanks separate, double quotes group and are
// removed, a backslash escapes a quote only when it stands before one.
std::vector<std::string> CommandLineArguments(const wchar_t* commandLine, UINT codePage);

}  // namespace gleantxt
