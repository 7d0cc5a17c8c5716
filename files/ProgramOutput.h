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

// Every byte of a source whose header ReadHeader has read already.
std::string ReadWholeText(TextSource& source);

// The paragraphs of the text, each ended by 0x06. A text that cannot be a
// program raises, naming shown, the line and the column: 90 for bytes that
// are no UTF-8, 91 for a character a program cannot hold, 92 for a text
// past the length a program states.
std::string ParagraphsOf(std::string_view text, LineForm form, const std::string& shown);

enum class ProgramWritten { kWritten, kUnchanged };

// Writes the program of the paragraphs at the platform path, whole, beside
// it first and moved into place. A Program editor file there is replaced,
// or left untouched when it holds these bytes already; any other file is
// never replaced (58). mayExist false: the caller found no file there, and
// the program takes the name only if none has appeared since.
ProgramWritten WriteProgram(Platform& platform, const std::string& path, const std::string& shown,
                            std::string_view paragraphs, bool mayExist);

}  // namespace gleantxt
