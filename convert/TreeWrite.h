#pragma once
// A result written into the target tree, whole or not at all: a text as a
// program's conversion gives it, or a program as a text's. It is made
// beside its name and moved into place only when whole; a file there is
// looked at first and never replaced when it is a program or a source of
// the run, and a text that would not change is left as it was.

#include <functional>
#include <string>

#include "convert/TargetTree.h"
#include "files/TextOutput.h"
#include "files/TextSource.h"
#include "format/LineForm.h"
#include "format/ParagraphStream.h"
#include "platform/Platform.h"

namespace gleantxt {

// Where a run's results go, and in which form.
struct TreeRun {
  Platform& platform;
  TargetTree& tree;
  LineForm form = LineForm::kUtf8;
  // The way back: texts made programs.
  bool toProgram = false;
};

// Writes the text that convert gives the stream (saying whether the program
// was whole) at target below DIR; a new text takes the permissions of the
// file open at permissionsFrom, as cp gives them. DIR is made first.
// Nothing of a text that fails is left. Called from many threads at once.
TextWritten WriteTextAt(const TreeRun& run, const std::string& target, Handle permissionsFrom,
                        const std::function<bool(ParagraphStream&)>& convert);

// The way back: the program of the text whose header ReadHeader has read,
// at target below DIR, as WriteProgramIn makes it; whether the program
// there was this one already.
bool WriteProgramAt(const TreeRun& run, const std::string& target, TextSource& text, const std::string& textShown);

}  // namespace gleantxt
