#pragma once
// One file of a run that recognises programs, from its source to where its
// result goes: opened, looked at, guarded, converted either way, and its
// result written or left as it was. The counterpart of Conversion for the
// forms that take many files, or a file to standard output; the driver
// decides the order and tells what each file came to.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "convert/TreeWrite.h"
#include "errors/Failure.h"
#include "files/FolderWalk.h"
#include "format/LineForm.h"
#include "platform/Platform.h"

namespace gleantxt {

class TextSource;

// What one file, or one entry of an archive, came to.
struct FileOutcome {
  std::string shown;   // as messages show it; an entry's after its archive's
  std::string target;  // where its result goes below DIR, once it is known
  bool program = false;  // a program (on the way back, a text) to convert
  // A zipped backup, read as a folder once the walk is done.
  bool archive = false;
  // Such a backup that cannot be opened again to be read (a pipe): its
  // source, left open, the bytes read from it so far kept.
  std::shared_ptr<TextSource> heldArchive;
  std::optional<Failure> failure;
  // The failure is DIR's own: nothing can be written, and the run ends.
  bool targetFailed = false;
  bool damaged = false;     // a program cut short: its text as far as it goes
  bool unchanged = false;   // its result there already, left as it was
  std::size_t leftOut = 0;  // bytes the UTF-8 form had no character for
  std::string why;          // what a file that is no program is

  // What writing its text found.
  void Take(const TextWritten& written) {
    damaged = written.damaged;
    unchanged = written.unchanged;
    leftOut = written.leftOut;
  }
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
// beside it and moved into place; a device's name is refused (54). A
// program of "-" is standard output, as ProgramToStandardOutput without
// copying through.
void ProgramToFile(Platform& platform, const std::string& text, const std::string& program, LineForm form);

// What a file the walk found is, from its first bytes: a program (on the
// way back, a text to take), a zipped backup, or why it is neither; a named
// source that is neither is refused (on the way back, a program is). Its
// failure is the outcome's.
FileOutcome LookAtFile(const TreeRun& run, const FoundFile& file);

// Whether the file holds a program; nothing when it cannot be read.
std::optional<bool> HoldsProgram(Platform& platform, const FoundFile& file);

// A file the walk found converted into the tree at its target, as
// LookAtFile finds it; a zipped backup is only found to be one. Every
// failure is the outcome's: a want of memory is 'Out of string space' for
// this file alone, and the others go on.
FileOutcome ConvertFile(const TreeRun& run, const FoundFile& file);

}  // namespace gleantxt
