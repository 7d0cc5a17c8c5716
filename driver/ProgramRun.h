#pragma once
// gleantxt --to-program TEXT PROGRAM: one text made a Program editor file
// again, written whole beside the program's name and moved into place. A
// Program editor file there is replaced, or left untouched when its bytes
// would not change; any other file is kept (58). A TEXT that is a program
// already is refused (93): it is no text. A PROGRAM of "-" is standard
// output.

#include <string>

#include "format/LineForm.h"
#include "platform/Platform.h"

namespace gleantxt {

// Writes the program, then gives the exit status: 0, or the failure's code
// after its message on standard error.
int WriteProgramFile(Platform& platform, const std::string& text, const std::string& program, LineForm form);

}  // namespace gleantxt
