#pragma once
// One file of a run that recognises programs, from its source to where its
// result goes: opened, looked at, guarded, converted either way, and its
// result written or left as it was. The counterpart of Conversion for the
// forms that take many files, or a file to standard output; the driver
// decides the order and tells what each file came to.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "errors/Failure.h"
#include "format/LineForm.h"
#include "platform/Platform.h"

namespace gleantxt {

// What one file, or one entry of an archive, came to.
struct FileOutcome {
  std::string shown;   // as messages show it; an entry's after its archive's
  bool damaged = false;     // a program cut short: its text as far as it goes
  std::size_t leftOut = 0;  // bytes the UTF-8 form had no character for
};

// Told of each file as it is done, in the order they come.
using TellFile = std::function<void(const FileOutcome&)>;

// The text of the source named (standard input for "-") on standard
// output: a program's lines, any other file as it is, and each program of a
// zipped backup after a line naming it. textconv: a file that is neither a
// program nor text is one line, its kind, its size and its SHA-256. A
// program cut short is raised (82) after its lines; an entry of an archive
// cut short is told, and the first of them raised silently once every
// entry is done. The outcome of a single file is told too, for what the
// UTF-8 form left out.
void TextToStandardOutput(Platform& platform, const std::string& source, LineForm form, bool textconv,
                          const TellFile& tell);

// The program of the text named on standard output. copyThrough: a file
// that is a program, or another Psion file, already goes through as it is;
// else a program given as the text is refused (93).
void ProgramToStandardOutput(Platform& platform, const std::string& text, LineForm form, bool copyThrough);

// The program of the text named into the file named program, made whole
// beside it and moved into place; a device's name is refused (54).
void ProgramToFile(Platform& platform, const std::string& text, const std::string& program, LineForm form);

}  // namespace gleantxt
