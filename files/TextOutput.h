#pragma once
// A program's text written under a name in a folder of a target tree, as
// a conversion gives it: made beside the name and moved into place only
// when whole, never over a program or a source of the run, and compared
// with the text there as it comes, so that one that would not change is
// left as it was. The text's counterpart of WriteProgramIn.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "format/LineForm.h"
#include "format/ParagraphStream.h"
#include "platform/Platform.h"

namespace gleantxt {

// What writing a text came to.
struct TextWritten {
  bool damaged = false;     // the program was cut short
  bool unchanged = false;   // the text there already was this one
  std::size_t leftOut = 0;  // bytes the UTF-8 form had no character for
};

// The source of the run that is the file of this identity, if any: a
// program there is told as that source (55), not as a program kept (58).
using SourceOfRun = std::function<std::optional<std::string>(const FileIdentity&)>;

// Writes the text that convert gives the stream (saying whether the program
// was whole) under the name in the folder (a target tree's, see
// Platform::OpenTargetFolder), naming shown. mayExist false: the caller's
// listing found no file there, and the text is made as a new file, which
// never replaces one that has appeared since; it takes the permissions of
// the file open at permissionsFrom, as cp gives them. Nothing of a text
// that fails is left.
TextWritten WriteTextIn(Platform& platform, Handle folder, std::string_view name, const std::string& shown,
                        bool mayExist, Handle permissionsFrom, LineForm form,
                        const std::function<bool(ParagraphStream&)>& convert, const SourceOfRun& sourceOfRun);

}  // namespace gleantxt
