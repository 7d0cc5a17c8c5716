#pragma once
// gleantxt --stdout SOURCE: the text of one source on standard output, "-"
// standing for standard input. A source that is not a Program editor file is
// copied through as it is, silently, as cat would: a recipe that sends every
// file of a repository through the program then shows each as it is.

#include <string>

#include "files/DestinationFile.h"
#include "platform/Platform.h"

namespace gleantxt {

// Writes the text, then gives the exit status: 0, or the failure's code
// after its message on standard error.
int WriteToStandardOutput(Platform& platform, const std::string& source, LineForm form);

}  // namespace gleantxt
