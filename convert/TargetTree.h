#pragma once
// The target folder of -t and the tree below it, where the texts (or, on
// the way back, the programs) of a run go. DIR is made only when a text is
// to go into it, as cp makes it, then held and locked to the end of the
// run; every folder below it is made, opened and listed once, from its
// parent, by whichever conversion needs it first, so that no link in the
// tree is followed on the way to a result. A name is looked up in its
// folder's listing at once, however many files the folder holds.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errors/Failure.h"
#include "files/FolderWalk.h"
#include "platform/Platform.h"

namespace gleantxt {

// Where one result goes: its folder in the tree, open, and its name there.
struct TreePlace {
  Handle folder = -1;
  std::string name;
  std::string shown;  // DIR as typed with the path below it, as messages show it
  // A file of exactly this name was listed there, and is to be looked at
  // before it is replaced; else the result is made as a new file, which
  // never replaces one that appeared since.
  bool replaces = false;
};

class TargetTree {
 public:
  // DIR as typed, and the run's sources and how their targets are named,
  // walked again only to tell which of them a destination is. Raises,
  // naming DIR as typed, what keeps it from being a folder for the run:
  // a file there (76), or no parent to make it in.
  TargetTree(Platform& platform, std::string typed, std::span<const std::string> sources, TargetNaming naming);
  ~TargetTree();
  TargetTree(const TargetTree&) = delete;
  TargetTree& operator=(const TargetTree&) = delete;

  // DIR's platform path.
  const std::string& Path() const { return path_; }
  // Whether a source of the run lies in DIR, or is it: its path begins
  // with DIR's, in any case (the walk matches names so), after DIR's last
  // '/', both spelt as the walk spells them (Platform::SpelledPath).
  bool HoldsSource() const;
  // A path below DIR as messages show it.
  std::string Shown(std::string_view below) const;

  // DIR made and opened, once, at the first result; its failure is every
  // result's and ends the run. Too many files open at once is no failure of
  // DIR's: the conversion tries again with fewer at once.
  void Make();
  // DIR's own failure, once one has ended the run's writing.
  std::optional<Failure> MakeFailure();

  // The place of a result at target below DIR: its folder made, opened and
  // listed at its first use. A name the host takes for a device (54), a
  // file whose name differs only in case (58), a link (88) and a FIFO,
  // socket or device (89) there are refused.
  TreePlace PlaceOf(const std::string& target);

  // Closes the folders below DIR held open, keeping what their listings
  // found; they are opened again as they are needed, and from then on each
  // is closed once a folder below it is open. For a conversion alone that
  // lacks a file, when no other can be writing into one, as none can for
  // the rest of the run. True when any was open.
  bool ReleaseFolders();

  // The folders opened since the last call closed, once the conversions
  // that used them are done; their listings are kept for the next ones.
  void CloseFolders();
  // A window of conversions is about to start, while those of the window
  // before it may still run.
  void NextWindow();
  // As CloseFolders, once the conversions of every window before the one
  // numbered (by the NextWindow calls) are done: the folders that the
  // conversions since may have used stay open.
  void CloseFoldersBefore(std::uint64_t window);
  std::uint64_t Window() const {
    const std::lock_guard<std::mutex> lock(foldersLock_);
    return window_;
  }

  // The source of the run that is the file with this identity, if any; the
  // run's files are walked again for it, the first time it is asked.
  std::optional<std::string> SourceWithIdentity(const FileIdentity& identity);

 private:
  // What a folder held when it was listed, and its entries by their names
  // upper cased.
  struct Listing {
    std::vector<FolderEntry> entries;
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    explicit Listing(std::vector<FolderEntry> listed);
  };
  struct Folder {
    std::mutex making;
    bool made = false;  // or failed for good: then the failure is kept
    std::optional<Failure> failure;
    Handle handle = -1;
    bool owned = false;
    std::shared_ptr<const Listing> listing;
    std::uint64_t used = 0;  // the window last to use it
  };
  static constexpr std::uint64_t kEveryWindow = ~std::uint64_t{0};

  void Check();
  const Folder& FolderAt(const std::string& folder);
  void LetGo(const std::string& folder);
  bool Replaces(const std::string& path, const std::string& shown, const Folder& folder) const;

  Platform& platform_;
  const std::string typed_;
  std::string path_;
  std::span<const std::string> sources_;
  TargetNaming naming_;
  bool there_ = false;
  std::mutex lock_;  // DIR's making and opening, and their failure
  Handle handle_ = -1;
  std::optional<Failure> failure_;
  mutable std::mutex foldersLock_;  // the folders, the listings kept and the window
  std::map<std::string, std::unique_ptr<Folder>> folders_;
  // Each folder held only while something is made in it (ReleaseFolders).
  std::atomic<bool> lean_{false};
  // The listings of the folders the last window wrote into.
  std::map<std::string, std::shared_ptr<const Listing>> kept_;
  std::uint64_t window_ = 0;
  std::mutex identitiesLock_;
  bool identitiesRead_ = false;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> identities_;
};

// What a source may be: a file, or anything named on the command line (a
// pipe is read as it comes); a link to a folder and a device met in a walk
// are skipped.
inline bool MayBeProgram(const FoundFile& file) {
  if (file.failure || file.folderEnd || file.kind == EntryKind::kLinkToFolder) return false;
  return file.named || file.kind == EntryKind::kFile;
}

// A named source is found as the DOS form finds a name; a file met in a walk
// is opened by the names its folders' listings gave, and no other.
inline Spelling SpellingOf(const FoundFile& file) { return file.named ? Spelling::kAnyCase : Spelling::kListed; }

}  // namespace gleantxt
