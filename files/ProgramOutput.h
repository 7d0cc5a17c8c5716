#pragma once
// The way back, on the host: a text read whole, its paragraphs, and the
// program file written from them. Every form that writes programs takes
// these, so that each refuses and replaces alike.

#include <string>
#include <string_view>

#include "files/TextSource.h"
#include "format/LineForm.h"
#include "platform/Platform.h"

namespace gleantxt {

// A program's bytes in one buffer, for standard output, where the header
// goes first: room for it, the paragraphs as they are made, then the
// header put right before them and the records after.
struct ProgramImage {
  std::string bytes;
  std::size_t start = 0;
  std::string_view View() const { return std::string_view(bytes).substr(start); }
};

// The program of a source whose header ReadHeader has read already. A text
// that cannot be a program raises, naming shown, the line and the column:
// 90 for bytes that are no UTF-8, 91 for a character a program cannot
// hold, 92 for a text past the length a program states.
ProgramImage ReadProgram(TextSource& source, LineForm form, const std::string& shown);

enum class ProgramWritten { kWritten, kUnchanged };

// Writes the program of a source whose header ReadHeader has read already
// under the name in the folder (a target tree's, see
// Platform::OpenTargetFolder), whole, beside it first and moved into
// place: a text of any size goes out as it is read, its header written
// last. A Program editor file there is replaced, or left untouched when it
// would hold the same bytes; any other file is never replaced (58), nor a
// link (88) or a FIFO, socket or device (89). A text that cannot be a
// program raises as ReadProgram does, naming textShown, and nothing is
// written. mayExist false: the caller found no file there, and the program
// takes the name only if none has appeared since.
ProgramWritten WriteProgramIn(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                              TextSource& source, LineForm form, const std::string& textShown, bool mayExist);
// The same at the platform path, its folder reached as the host finds it.
ProgramWritten WriteProgram(Platform& platform, const std::string& path, const std::string& shown,
                            TextSource& source, LineForm form, const std::string& textShown);

}  // namespace gleantxt
