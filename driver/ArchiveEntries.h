#pragma once
// The entries of a zipped backup in the target-folder form, each converted
// as a file would be, to a text or, with --to-program, back to a program: read in the archive's order on the calling thread,
// the small ones whole, so that their conversions run on the pool's
// threads while the archive is read on; told in the archive's order.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "files/TextSource.h"
#include "format/ParagraphStream.h"
#include "driver/ParallelJobs.h"
#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

struct EntryOutcome {
  std::string shown;   // the archive as shown, then the entry's name
  std::string target;  // where its text goes below DIR, once it is known
  bool program = false;
  std::optional<Failure> failure;
  bool damaged = false;  // cut short: its text kept as far as it goes
  bool unchanged = false;  // its text there already, left as it was
  std::string warning;
  std::string why;  // what a skipped one is
};

// What writing a text came to.
struct TextWritten {
  bool damaged = false;    // the program was cut short
  bool unchanged = false;  // the text there already was this one
  std::size_t leftOut = 0;  // bytes the UTF-8 form had no character for
};

// What the run does for an archive's entries.
class EntryTexts {
 public:
  virtual ~EntryTexts() = default;
  // The file of the run that has the text of this name (folded), if any.
  virtual std::optional<std::string> FileWithText(const std::string& folded) = 0;
  // Writes the text at target below DIR, whole or not at all, as convert
  // gives it to the stream (saying whether the program was whole); a new
  // text takes the permissions of the file open at permissionsFrom. Called
  // from the pool's threads at once.
  virtual TextWritten Write(const std::string& target, Handle permissionsFrom,
                            const std::function<bool(ParagraphStream&)>& convert) = 0;
  // The way back: makes the text whose header ReadHeader has read the
  // program at target below DIR, as a text file is made one; whether the
  // program there was this one already.
  virtual bool WriteProgram(const std::string& target, TextSource& text, const std::string& shown) = 0;
  // Tells and counts an entry, on the calling thread, in the archive's
  // order.
  virtual void Tell(const EntryOutcome& outcome) = 0;
};

struct ArchiveRun {
  Platform& platform;
  EntryTexts& texts;
  InOrderPool& pool;
  unsigned jobs = 1;
  // Texts made programs again: an entry NAME.txt gives NAME.
  bool toProgram = false;
  // The texts entries of the run have taken, folded, and the entries:
  // the first has each, across every archive of the run.
  std::map<std::string, std::string>& claimed;
};

// Converts the entries of the archive open in source, shown as shown, into
// folder below DIR; their texts take the archive's permissions. A failure of an entry is its outcome; one of the
// archive itself is raised, after the entries before it are told.
void ConvertArchive(const ArchiveRun& run, TextSource& source, const std::string& shown, const std::string& folder);

}  // namespace gleantxt
