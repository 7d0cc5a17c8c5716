#pragma once
// The entries of a zipped backup in the target-folder form, each converted
// as a file would be, to a text or, with --to-program, back to a program:
// read in the archive's order on the calling thread, the small ones whole,
// so that their conversions run on the run's workers while the archive is
// read on; told in the archive's order.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "convert/FileConversion.h"
#include "convert/TreeWrite.h"
#include "files/FolderWalk.h"

namespace gleantxt {

// What the run does for an archive's entries: the order and the telling
// are the driver's.
class EntryTexts {
 public:
  virtual ~EntryTexts() = default;
  // The file of the run that has the text of this name (folded), if any.
  virtual std::optional<std::string> FileWithText(const std::string& folded) = 0;
  // Runs count jobs on the run's workers, job(i) on any of them and
  // taken(i) on the calling thread in order, as each is done with every
  // one before it. A job must not throw; it gives true where the host had
  // too few files for it, and may then be run again, with fewer at once.
  virtual void RunInOrder(std::size_t count, const std::function<bool(std::size_t)>& job,
                          const std::function<void(std::size_t)>& taken) = 0;
  // Tells and counts an entry, on the calling thread, in the archive's
  // order.
  virtual void Tell(const FileOutcome& outcome) = 0;
};

struct ArchiveRun {
  TreeRun tree;
  EntryTexts& texts;
  // How many conversions run at once: the room held entries may take.
  unsigned workers = 1;
  // The texts entries of the run have taken, folded, and the entries:
  // the first has each, across every archive of the run.
  std::map<std::string, std::string>& claimed;
};

// Converts the entries of the zipped backup the walk found into its own
// folder below DIR (its name without ".zip"); their results take the
// archive's permissions. A failure of an entry is its outcome; one of the
// archive itself is raised, after the entries before it are told. held:
// its source, still open from the walk's look at it, for one that cannot
// be opened again (a pipe).
void ConvertArchive(const ArchiveRun& run, const FoundFile& file, TextSource* held = nullptr);

}  // namespace gleantxt
