#pragma once
// The one mapping between the program's paths and the names wide Win32 calls
// take. On the program's side a path is a drive, its ':' and components
// after '/' ("C:/DIR/Name.ext"), in the console's code page; on Windows' side
// it is wide, with '\' between the components.

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gleantxt {

// Stands for a character of a current directory that the code page cannot
// hold. A control byte: a typed name holding one is refused before it reaches
// the host, so a path that holds one has it from the current directory.
inline constexpr char kUnspelt = '\x1A';

// For each drive (upper case) whose current directory has a name the code
// page cannot hold, that directory's components as Windows spells them.
using UnspeltDirectories = std::map<char, std::vector<std::wstring>>;

// A drive's current directory, as Windows gives it after "X:\", spelt for the
// program: '/' between the components, kUnspelt for what the code page
// cannot hold, in which case the components are kept in unspelt, so that
// relative names are still found in that folder.
std::string SpellDirectory(char drive, std::wstring_view directory, UINT codePage, UnspeltDirectories& unspelt);

// The name for CreateFileW and its kin. Past MAX_PATH in the \\?\ form, the
// only one that reaches such a file.
std::wstring Win32PathOf(std::string_view path, UINT codePage, const UnspeltDirectories& unspelt);
// The \\?\ form of a name of Win32PathOf that has a drive, for a name made
// longer from it (past MAX_PATH); any other name as it is.
std::wstring LongForm(std::wstring name);

}  // namespace gleantxt
