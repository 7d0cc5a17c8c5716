#include "convert/TargetTree.h"

#include "files/HostFile.h"
#include "files/NormalisePath.h"
#include "files/RefusalCodes.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

std::string Below(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

std::string LastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The folder of a path below DIR ("" for DIR itself).
std::string ParentOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::pair<std::uint64_t, std::uint64_t> Key(const FileIdentity& identity) { return {identity.volume, identity.file}; }

ErrorCode FolderCode(const Refusal& refusal) {
  return refusal.hardware != HardwareFailure::kNone ? HardwareCode(refusal.hardware, false)
                                                    : OpenCode(Role::kSource, refusal, false);
}

}  // namespace

TargetTree::Listing::Listing(std::vector<FolderEntry> listed) : entries(std::move(listed)) {
  byName.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) byName[UpperCased(entries[i].name)].push_back(i);
}

TargetTree::TargetTree(Platform& platform, std::string typed, std::span<const std::string> sources,
                       TargetNaming naming)
    : platform_(platform), typed_(std::move(typed)), sources_(sources), naming_(naming) {
  try {
    path_ = NormalisePath(typed_, platform_, Parent::kAsTheHostTakesIt).path.typed;
    Check();
  } catch (const Failure& failure) {
    throw Failure{failure.code, failure.where, typed_};
  }
}

TargetTree::~TargetTree() {
  CloseFolders();
  if (handle_ >= 0) platform_.CloseFolder(handle_);
}

bool TargetTree::HoldsSource() const {
  // Spelt as the walk spells them, each ".." as the kernel resolved it.
  const std::string folder = UpperCased(platform_.SpelledPath(path_));
  for (const std::string& source : sources_) {
    try {
      const std::string path =
          UpperCased(platform_.SpelledPath(NormalisePath(source, platform_, Parent::kAsTheHostTakesIt).path.typed));
      if (path.compare(0, folder.size(), folder) != 0) continue;
      if (path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/') return true;
    } catch (const Failure&) {
      // A source that names nothing is told by the walk, at its place.
    }
  }
  return false;
}

std::string TargetTree::Shown(std::string_view below) const { return Below(typed_, below); }

// DIR's parent must be there already (76 when it is not), and a file there
// is refused at once.
void TargetTree::Check() {
  const Outcome<EntryKind> kind = platform_.KindOf(path_);
  if (kind.ok()) {
    if (kind.value() != EntryKind::kFolder && kind.value() != EntryKind::kLinkToFolder) {
      RaiseError(code::kNotAFolder, typed_);
    }
    there_ = true;
    return;
  }
  if (kind.refusal().error == DosError::kFileNotFound && kind.refusal().hardware == HardwareFailure::kNone) return;
  // A file where a folder on the way should be is told as such.
  const std::size_t separator = path_.find_last_of('/');
  if (kind.refusal().error == DosError::kPathNotFound && separator != std::string::npos && separator > 2) {
    const Outcome<EntryKind> parent = platform_.KindOf(std::string_view(path_).substr(0, separator));
    if (parent.ok() && parent.value() != EntryKind::kFolder && parent.value() != EntryKind::kLinkToFolder) {
      RaiseError(code::kNotAFolder, typed_);
    }
  }
  RaiseError(FolderCode(kind.refusal()), typed_);
}

void TargetTree::Make() {
  const std::lock_guard<std::mutex> lock(lock_);
  if (failure_) throw *failure_;
  if (handle_ >= 0) return;
  const auto refused = [this](const Refusal& refusal) {
    const Failure failure{FolderCode(refusal), Here(), typed_};
    if (failure.code != code::kTooManyOpenFiles) failure_ = failure;
    throw failure;
  };
  if (!there_) {
    const Status made = platform_.MakeFolder(path_);
    if (!made.ok()) refused(made.refusal());
    there_ = true;
  }
  // Held, and locked, from the first result to the end of the run:
  // another run into the same DIR is refused rather than write beside
  // this one, and every folder and result below it is reached from it.
  const Outcome<Handle> opened = platform_.OpenTargetFolder(path_);
  if (!opened.ok()) refused(opened.refusal());
  handle_ = opened.value();
}

std::optional<Failure> TargetTree::MakeFailure() {
  const std::lock_guard<std::mutex> lock(lock_);
  return failure_;
}

// Folders are made and listed at once by as many conversions as need them.
// One that the host had no file to list with is made again by the next
// conversion that needs it.
const TargetTree::Folder& TargetTree::FolderAt(const std::string& folder) {
  Folder* target = nullptr;
  {
    const std::lock_guard<std::mutex> lock(foldersLock_);
    std::unique_ptr<Folder>& entry = folders_[folder];
    if (!entry) {
      entry = std::make_unique<Folder>();
      // Listed already by an earlier window.
      if (const auto found = kept_.find(folder); found != kept_.end()) entry->listing = found->second;
    }
    entry->used = window_;
    target = entry.get();
  }
  const std::lock_guard<std::mutex> making(target->making);
  if (!target->made) {
    try {
      const std::string shown = Shown(folder);
      if (folder.empty()) {
        target->handle = handle_;
      } else {
        const Folder& parent = FolderAt(ParentOf(folder));
        const Outcome<Handle> made = platform_.MakeFolderIn(parent.handle, LastComponent(folder));
        if (!made.ok()) RaiseError(FolderCode(made.refusal()), shown);
        target->handle = made.value();
        target->owned = true;
        if (lean_) LetGo(ParentOf(folder));
      }
      // Listed already where it was released, or by an earlier window.
      if (!target->listing) {
        const Outcome<std::vector<FolderEntry>> listed = platform_.ListFolderIn(target->handle);
        if (!listed.ok()) RaiseError(FolderCode(listed.refusal()), shown);
        target->listing = std::make_shared<const Listing>(listed.value());
      }
      target->made = true;
    } catch (const Failure& failure) {
      if (failure.code == code::kTooManyOpenFiles) {
        if (target->owned) platform_.CloseFolder(target->handle);
        target->owned = false;
        throw;
      }
      target->failure = failure;
      target->made = true;
    }
  }
  if (target->failure) throw *target->failure;
  return *target;
}

// A folder on the way to another, closed once the other is open: opened
// again from its own parent where a result or another folder goes into it.
void TargetTree::LetGo(const std::string& folder) {
  Folder* parent = nullptr;
  {
    const std::lock_guard<std::mutex> lock(foldersLock_);
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return;
    parent = found->second.get();
  }
  const std::lock_guard<std::mutex> making(parent->making);
  if (!parent->owned || parent->failure) return;
  platform_.CloseFolder(parent->handle);
  parent->handle = -1;
  parent->owned = false;
  parent->made = false;
}

bool TargetTree::ReleaseFolders() {
  const std::lock_guard<std::mutex> lock(foldersLock_);
  // Alone and short of files even so: from now on a folder of the tree is
  // held only while something is made in it, so that a result at any depth
  // needs two of them open, not one for each folder above it.
  lean_ = true;
  bool released = false;
  for (const auto& [path, folder] : folders_) {
    if (!folder->owned || folder->failure) continue;
    platform_.CloseFolder(folder->handle);
    folder->handle = -1;
    folder->owned = false;
    folder->made = false;
    released = true;
  }
  return released;
}

void TargetTree::NextWindow() {
  const std::lock_guard<std::mutex> lock(foldersLock_);
  ++window_;
}

void TargetTree::CloseFolders() {
  // Listed once, for the next window too: the folder of a backup that
  // holds 100,000 programs would otherwise be listed again for each
  // window, and the run would grow with the square of its files. What
  // this run wrote into it since is not in the listing, and needs not
  // be: no later result has the name of an earlier one, which the driver
  // settles before the conversions. A folder the window did not use is
  // dropped, so what is kept stays the few folders being written.
  CloseFoldersBefore(kEveryWindow);
}

void TargetTree::CloseFoldersBefore(std::uint64_t window) {
  const std::lock_guard<std::mutex> lock(foldersLock_);
  std::map<std::string, std::shared_ptr<const Listing>> kept;
  for (auto at = folders_.begin(); at != folders_.end();) {
    Folder& folder = *at->second;
    // Used by a conversion of the window still running, which may hold its
    // handle.
    if (folder.used >= window) {
      ++at;
      continue;
    }
    if (folder.owned) platform_.CloseFolder(folder.handle);
    if (folder.listing) kept.emplace(at->first, folder.listing);
    at = folders_.erase(at);
  }
  kept_ = std::move(kept);
}

// Whether a file of exactly the name is there. A file whose name differs
// from it only in case is refused: a disk that ignores case would replace
// it, one that does not would put the result beside it, and the next copy
// of the tree to such a disk would lose one of the two. A link there is
// never written through, and a FIFO, a socket or a device never replaced
// by a file.
bool TargetTree::Replaces(const std::string& path, const std::string& shown, const Folder& folder) const {
  const std::string name = LastComponent(path);
  const auto found = folder.listing->byName.find(UpperCased(name));
  if (found == folder.listing->byName.end()) return false;
  bool replaces = false;
  for (const std::size_t at : found->second) {
    const FolderEntry& there = folder.listing->entries[at];
    if (there.name != name) RaiseError(code::kFileAlreadyExists, Below(FolderOf(shown), there.name));
    if (there.link) RaiseError(code::kLinkInTarget, shown);
    if (there.kind == EntryKind::kOther) RaiseError(code::kNotAPlainFile, shown);
    replaces = true;
  }
  return replaces;
}

TreePlace TargetTree::PlaceOf(const std::string& target) {
  TreePlace place;
  place.shown = Shown(target);
  place.name = LastComponent(target);
  // A result under a name the host takes for a device would go to the
  // device, or nowhere.
  if (platform_.ReservedNameOf(place.name) != ReservedName::kNone) RaiseError(code::kIllegalRole, place.shown);
  const Folder& folder = FolderAt(ParentOf(target));
  place.folder = folder.handle;
  place.replaces = Replaces(target, place.shown, folder);
  return place;
}

// A destination refused as a program may be a source of the run, which a
// program always is: it is told as the source it is.
std::optional<std::string> TargetTree::SourceWithIdentity(const FileIdentity& identity) {
  const std::lock_guard<std::mutex> lock(identitiesLock_);
  if (!identitiesRead_) {
    identitiesRead_ = true;
    FileWalk again(platform_, sources_, naming_);
    while (std::optional<FoundFile> file = again.Next()) {
      if (!MayBeProgram(*file)) continue;
      const Outcome<Handle> opened = platform_.Open(file->path, Access::kRead, SpellingOf(*file));
      if (!opened.ok()) continue;
      if (const std::optional<FileIdentity> found = platform_.Identity(opened.value())) {
        identities_.emplace(Key(*found), file->shown);
      }
      // Opened only to learn its identity, and never read: a failed close
      // loses nothing.
      static_cast<void>(platform_.Close(opened.value()));
    }
  }
  const auto found = identities_.find(Key(identity));
  if (found == identities_.end()) return std::nullopt;
  return found->second;
}

}  // namespace gleantxt
