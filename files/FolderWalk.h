#pragma once
// The files a run of the target-folder form is given: each source named on
// the command line, a folder walked to every depth, everything in name
// order, so that every run over the same tree meets the same files in the
// same order, however many conversions it runs at once.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "errors/Failure.h"
#include "errors/KeptFailure.h"
#include "platform/Platform.h"

namespace gleantxt {

struct FoundFile {
  // The platform path that opens it; below a named folder, made of the
  // names the listings gave (Spelling::kListed).
  std::string path;
  // The name the messages show: as typed, then as spelt on disk below a
  // folder that was named.
  std::string shown;
  // Where its text goes, relative to the target folder, '/' between the
  // components: the named file's own name, or its path below the folder
  // after the folder's own name (none for ".", ".." and the root), as
  // cp -r keeps a tree.
  std::string target;
  bool named = false;  // named on the command line itself
  EntryKind kind = EntryKind::kFile;
  // Why it could not be reached (a missing source, a folder that cannot be
  // listed); it then has no target.
  KeptFailure failure;
  // No file: the end of a folder named on the command line, whose every
  // file came before it, so that a run can say that one held no program.
  bool folderEnd = false;
  // Met in a walk as a symbolic link (to a file, a folder or nothing).
  bool link = false;
};

// The files one at a time, so that a walk holds no more than the listings
// of the folders it is in. The named sources are taken in the byte order of
// their names, each folder's entries in the byte order of theirs, a
// folder's files at its place among them. A symbolic link to a folder met
// in a walk is given as such and not walked, so a walk never loops; one
// named on the command line is walked, as it was asked for. A source named
// twice (under any spelling of its path) is walked once. The folder at
// `excluded`, a platform path spelt as SpelledPath spells it (the target
// folder), is never entered: its texts are never read back as sources.
// What a file's target is: its text's name, or, on the way back, its
// program's name (a file met in a walk without ".txt" then has no target
// and is skipped).
enum class TargetNaming { kText, kProgram };

// Raises 85 (Not a folder), naming `typed`, where the name asks for a folder
// that is a file: a separator or "/." at its end, or a ".." after it
// (Music/, Music/., Music/..), as the kernel and cp say "Not a directory" of
// it. A part that is not there at all is not told here.
void RefuseFileNamedAsAFolder(Platform& platform, const std::string& typed);

class FileWalk {
 public:
  FileWalk(Platform& platform, std::span<const std::string> names, TargetNaming naming = TargetNaming::kText,
           std::string excluded = {});

  // The next file, or nothing at the end.
  std::optional<FoundFile> Next();

  // The folders the walk will enter next, in its order, at most count of
  // them: the rest of the folders it is in. A caller may list them ahead,
  // all at once, and hand the listings to Ahead; the walk then takes each
  // one's listing from there as it enters it. Listings made while nothing
  // changes the tree, and dropped (Behind) before anything may.
  std::vector<std::string> NextFolders(std::size_t count) const;
  void Ahead(std::vector<std::pair<std::string, std::vector<FolderEntry>>> listings);
  void Behind() { ahead_.clear(); }

  // The folder that the last Next gave as failed to list is tried again by
  // the next: one the host had no file to list with while others held them.
  // False, and nothing tried again, where the last Next gave no such folder.
  bool Again() {
    again_ = std::move(failed_);
    failed_.reset();
    return again_.has_value();
  }

 private:
  struct Frame {
    std::string path;
    std::string shown;
    // Its path below the target folder: the named folder's kept name, then
    // the names below it; empty for a folder whose contents go to the top.
    std::string below;
    bool named = false;  // the folder named on the command line itself
    std::vector<FolderEntry> entries;
    std::size_t at = 0;
  };

  // A named source: a file to give, or a folder entered (nothing to give).
  std::optional<FoundFile> Named(const std::string& typed);
  // A folder to enter: where, and as what.
  struct Entering {
    std::string path;
    std::string shown;
    std::string below;
    bool named = false;
  };

  // Enters a folder; a failure to list it is given as a file that failed.
  std::optional<FoundFile> Enter(const std::string& path, const std::string& shown, const std::string& below,
                                 bool named);

  // The target of a named file (its own name) or of one below a folder.
  std::string TargetOf(std::string_view name, bool named) const;

  Platform& platform_;
  TargetNaming naming_;
  std::vector<std::string> names_;
  std::size_t nextName_ = 0;
  std::string excluded_;
  std::set<std::string, std::less<>> namedPaths_;  // the named sources met, as spelt on disk
  std::vector<Frame> frames_;
  std::map<std::string, std::vector<FolderEntry>, std::less<>> ahead_;
  // The folder the last Next failed to list, and the one to list again.
  std::optional<Entering> failed_;
  std::optional<Entering> again_;
};

// Every file of a walk, for a caller that can hold them all.
std::vector<FoundFile> FindFiles(Platform& platform, std::span<const std::string> names,
                                 TargetNaming naming = TargetNaming::kText);

// The name a named folder keeps below the target folder, as cp -r keeps it:
// its last component as typed (separators at its end left out); nothing for
// ".", ".." and a root or a drive, whose contents go to the top.
std::string KeptFolderName(std::string_view typed);

}  // namespace gleantxt
