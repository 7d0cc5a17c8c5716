#pragma once
// gleantxt --stdout SOURCE: the text of one source on standard output, "-"
// standing for standard input. A source that is not a Program editor file is
// copied through as it is, silently, as cat would: a recipe that sends every
// file of a repository through the program then shows each as it is.

#include <string>

#include "format/LineForm.h"
#include "platform/Platform.h"

namespace gleantxt {

// Writes the text, then gives the exit status: 0, or the failure's code
// after its message on standard error. For git's textconv, a source that
// is neither a program nor text (not UTF-8, or holding NUL) is written as
// one line: its kind, its size and its SHA-256.
int WriteToStandardOutput(Platform& platform, const std::string& source, LineForm form, bool textconv = false);

// gleantxt --to-program --stdout TEXT: the program of a text on standard
// output; a TEXT that is a Program editor file already is copied through
// as it is, so that a repository that kept programs before it kept texts
// still checks out. The exit status as above.
// copyThrough false: a program given as the text is refused (93) and a
// Psion file read as a text, as the form that names a PROGRAM does.
int WriteProgramToStandardOutput(Platform& platform, const std::string& text, LineForm form, bool copyThrough = true);

}  // namespace gleantxt
