#include "driver/BackupRun.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "format/ArchiveNames.h"
#include "driver/ArchiveEntries.h"
#include "driver/FileGate.h"
#include "files/FolderWalk.h"
#include "files/HostFile.h"
#include "files/NormalisePath.h"
#include "files/OldText.h"
#include "files/ProgramGuard.h"
#include "files/ProgramOutput.h"
#include "files/RefusalCodes.h"
#include "format/FileKinds.h"
#include "files/TextSource.h"
#include "format/ParagraphStream.h"
#include "format/TextNames.h"
#include "driver/FormLines.h"
#include "driver/ParallelJobs.h"
#include "driver/Progress.h"
#include "errors/Messages.h"
#include "errors/VisibleText.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

// One file of the run, from its finding to its outcome.
struct Item {
  FoundFile file;
  bool program = false;
  // A zipped backup, read as a folder once the walk is done.
  bool archive = false;
  // Settled before the conversions start: one of two or more sources whose
  // texts would share a name, looked at first to find which one has it.
  bool settled = false;
  // Its text's name, as NameKey keeps it.
  std::uint64_t nameKey = 0;
  std::optional<Failure> failure;
  // Its failure is DIR's own, which ends the run.
  bool targetFailed = false;
  // A program cut short: its text is written as far as it goes.
  bool damaged = false;
  // Its text is already there, byte for byte, and was left as it was.
  bool unchanged = false;
  // What a file that is no program is, as -v tells it.
  std::string why;
  std::string warning;
};

// A folder of the target tree, made and listed once, by whichever conversion
// needs it first; the others that need it meanwhile wait for that one alone.
// What a folder of the target tree held when it was listed, and its
// entries by their names upper cased: a text's name is looked up there at
// once, however many files the folder holds.
struct Listing {
  std::vector<FolderEntry> entries;
  std::unordered_map<std::string, std::vector<std::size_t>> byName;
  explicit Listing(std::vector<FolderEntry> listed) : entries(std::move(listed)) {
    byName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) byName[UpperCased(entries[i].name)].push_back(i);
  }
};

struct TargetFolder {
  std::mutex making;
  bool made = false;  // or failed for good: then the failure is kept
  std::optional<Failure> failure;
  // Open while its window's conversions run, reached from DIR one name at a
  // time: no link in the tree is followed on the way to a text.
  Handle handle = -1;
  bool owned = false;
  std::shared_ptr<const Listing> listing;
};

std::string Below(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

std::string LastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Where a text goes: its path below DIR, and DIR as typed with that path
// below it, as messages show it. Made by the conversion and dropped with
// it: a window's files hold only what the walk gave them, which the walking
// thread frees again.
struct Destination {
  std::string path;
  std::string shown;
};

// The folder of a path below DIR ("" for DIR itself) and the last name.
std::string ParentOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::pair<std::uint64_t, std::uint64_t> Key(const FileIdentity& identity) { return {identity.volume, identity.file}; }

// A named source is found as the DOS form finds a name; a file met in a walk
// is opened by the names its folders' listings gave, and no other.
Spelling SpellingOf(const FoundFile& file) { return file.named ? Spelling::kAnyCase : Spelling::kListed; }

ErrorCode FolderCode(const Refusal& refusal) {
  return refusal.hardware != HardwareFailure::kNone ? HardwareCode(refusal.hardware, false)
                                                    : OpenCode(Role::kSource, refusal, false);
}

// The folder a zipped backup's entries go to below DIR: its own place, its
// name without ".zip".
std::string ArchiveTarget(const FoundFile& file) {
  const std::string name = ArchiveFolderName(LastComponent(file.path));
  const std::size_t slash = file.target.find_last_of('/');
  return slash == std::string::npos ? name : file.target.substr(0, slash + 1) + name;
}

// What a source may be: a file, or anything named on the command line (a
// pipe is read as it comes); a link to a folder and a device met in a walk
// are skipped.
bool MayBeProgram(const FoundFile& file) {
  if (file.failure || file.folderEnd || file.kind == EntryKind::kLinkToFolder) return false;
  return file.named || file.kind == EntryKind::kFile;
}

// Why a file met in a walk is not even opened: a link that leads to a
// folder or to nothing, or anything but a file.
std::string_view Unopened(const FoundFile& file) {
  return file.kind == EntryKind::kLinkToFolder || file.link ? "link not followed" : kDeviceOrPipe;
}

class Backup : public EntryTexts {
 public:
  Backup(Platform& platform, const BackupSettings& settings)
      : platform_(platform), settings_(settings), gate_(settings.jobs) {}

  int Run() {
    try {
      targetPath_ = NormalisePath(settings_.target, platform_).path.typed;
      CheckTarget();
    } catch (const Failure& failure) {
      // Nothing can be written anywhere: the run ends at once.
      WriteFailureLine(platform_, Failure{failure.code, failure.where, settings_.target});
      return failure.code;
    }
    // As spelt on disk, as the walk spells the folders it meets.
    const std::string excluded = platform_.SpelledPath(targetPath_);
    // Counted first for the progress, where it is shown; then taken a
    // window at a time, so that what the run holds does not grow with the
    // number of files.
    std::size_t total = 0;
    if (Progress::Shown(platform_)) {
      FileWalk counting(platform_, settings_.sources, Naming(), excluded);
      while (const std::optional<FoundFile> file = counting.Next()) total += file->folderEnd ? 0 : 1;
    }
    Progress progress(platform_, total, settings_.verbose);
    FileWalk walk(platform_, settings_.sources, Naming(), excluded);
    // Started once for every window.
    InOrderPool pool(settings_.jobs);
    // The next window walked while this one converts, where no
    // conversion can change what the walk lists: the walk never enters
    // DIR, and the texts go nowhere else, unless a source lies in DIR.
    const bool walkAhead = settings_.jobs > 1 && !AnySourceInTarget();
    std::vector<Item> next;
    bool nextWalked = false;
    for (std::size_t doneBefore = 0;; doneBefore += items_.size()) {
      before_ = doneBefore;
      if (nextWalked) {
        items_ = std::move(next);
        next.clear();
        nextWalked = false;
      } else {
        items_.clear();
        ListAhead(walk, pool);
        TakeWindow(walk, items_);
        // Listed before this window's conversions change the tree, and of
        // no use once they have.
        walk.Behind();
      }
      if (items_.empty()) break;
      SettleSharedNames();
      const std::vector<std::size_t> order = StartOrder();
      InOrderJobs jobs;
      jobs.count = items_.size();
      jobs.threads = settings_.jobs;
      jobs.startOrder = order;
      jobs.job = [this](std::size_t i) { Convert(items_[i]); };
      jobs.taken = [this, &progress](std::size_t i) { Tell(items_[i], progress); };
      jobs.progress = [this, &progress, doneBefore](std::size_t done, std::size_t last) {
        // Files alone are counted: the ends of folders are none.
        const std::size_t ends = endsDone_.load(std::memory_order_relaxed);
        progress.Show(doneBefore + done - std::min(doneBefore + done, ends), items_[last].file.shown);
      };
      pool.Start(jobs);
      if (walkAhead) {
        TakeWindow(walk, next);
        nextWalked = true;
      }
      pool.Finish();
      CloseFolders();
      if (targetFailed_) break;
    }
    if (!targetFailed_) {
      ReadArchives(pool, progress);
      CloseFolders();
    }
    if (target_ >= 0) platform_.CloseFolder(target_);
    // DIR could not be made: nothing was written, and the run says no more.
    if (targetFailed_) return status_;
    // Texts taken back to programs are found by their names alone.
    if (!anyProgram_ && !settings_.toProgram) {
      // Said once: by name for each folder named, else on its own.
      if (!emptyFolderTold_) progress.Line([&] { WriteFailureLine(platform_, Failure{code::kNoProgram, Here(), {}}); });
      if (status_ == 0) status_ = code::kNoProgram;
    }
    progress.Finish(counts_);
    return status_;
  }

 private:
  // The next window's files, as the walk gives them.
  void TakeWindow(FileWalk& walk, std::vector<Item>& window) {
    while (window.size() < settings_.window) {
      std::optional<FoundFile> file = walk.Next();
      if (!file) break;
      window.emplace_back();
      window.back().file = std::move(*file);
      if (window.back().file.failure) window.back().failure = window.back().file.failure;
    }
  }

  // Whether a source named lies in DIR, or is it: its path begins with
  // DIR's, in any case (the walk matches names so), after DIR's last '/'.
  bool AnySourceInTarget() const {
    const std::string folder = UpperCased(targetPath_);
    for (const std::string& source : settings_.sources) {
      try {
        const std::string path = UpperCased(NormalisePath(source, platform_).path.typed);
        if (path.compare(0, folder.size(), folder) != 0) continue;
        if (path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/') return true;
      } catch (const Failure&) {
        // A source that names nothing is told by the walk, at its place.
      }
    }
    return false;
  }

  // DIR is made only when a text is to go into it, as cp makes it: its
  // parent must be there already (76 when it is not), and a file there is
  // refused at once.
  void CheckTarget() {
    const Outcome<EntryKind> kind = platform_.KindOf(targetPath_);
    if (kind.ok()) {
      if (kind.value() != EntryKind::kFolder && kind.value() != EntryKind::kLinkToFolder) {
        RaiseError(code::kNotAFolder, settings_.target);
      }
      targetThere_ = true;
      return;
    }
    if (kind.refusal().error == DosError::kFileNotFound && kind.refusal().hardware == HardwareFailure::kNone) return;
    // A file where a folder on the way should be is told as such.
    const std::size_t separator = targetPath_.find_last_of('/');
    if (kind.refusal().error == DosError::kPathNotFound && separator != std::string::npos && separator > 2) {
      const Outcome<EntryKind> parent = platform_.KindOf(std::string_view(targetPath_).substr(0, separator));
      if (parent.ok() && parent.value() != EntryKind::kFolder && parent.value() != EntryKind::kLinkToFolder) {
        RaiseError(code::kNotAFolder, settings_.target);
      }
    }
    RaiseError(FolderCode(kind.refusal()), settings_.target);
  }

  // DIR itself, made once, at the first text; its failure is every text's
  // and ends the run.
  void MakeTarget() {
    const std::lock_guard<std::mutex> lock(targetLock_);
    if (targetFailure_) throw *targetFailure_;
    if (target_ >= 0) return;
    // Too many files open at once is no failure of DIR's: the conversion
    // tries again with fewer at once, and DIR is made then.
    const auto refused = [this](const Refusal& refusal) {
      const Failure failure{FolderCode(refusal), Here(), settings_.target};
      if (failure.code != code::kTooManyOpenFiles) targetFailure_ = failure;
      throw failure;
    };
    if (!targetThere_) {
      const Status made = platform_.MakeFolder(targetPath_);
      if (!made.ok()) refused(made.refusal());
      targetThere_ = true;
    }
    // Held, and locked, from the first text to the end of the run:
    // another run into the same DIR is refused rather than write beside
    // this one, and every folder and text below it is reached from it.
    const Outcome<Handle> opened = platform_.OpenTargetFolder(targetPath_);
    if (!opened.ok()) refused(opened.refusal());
    target_ = opened.value();
  }

  // DIR's own failure, once one has ended the run's writing.
  std::optional<Failure> TargetFailure() {
    const std::lock_guard<std::mutex> lock(targetLock_);
    return targetFailure_;
  }

  // The same for the item to be written, whose failure is then DIR's.
  void MakeTarget(Item& item) {
    try {
      MakeTarget();
    } catch (const Failure& failure) {
      item.targetFailed = failure.code != code::kTooManyOpenFiles;
      throw;
    }
  }

  // The folders the walk of a window is about to enter, listed at once on
  // the conversions' threads, which wait for the walk meanwhile: listed one
  // by one, they were most of its time.
  void ListAhead(FileWalk& walk, InOrderPool& pool) {
    if (settings_.jobs <= 1) return;
    const std::vector<std::string> folders = walk.NextFolders(settings_.jobs);
    if (folders.size() < 2) return;
    std::vector<std::optional<std::vector<FolderEntry>>> listed(folders.size());
    InOrderJobs listing;
    listing.count = folders.size();
    listing.threads = settings_.jobs;
    listing.job = [this, &folders, &listed](std::size_t i) {
      try {
        Outcome<std::vector<FolderEntry>> entries = platform_.ListFolder(folders[i]);
        // A refusal is left to the walk, which tells it as it comes.
        if (entries.ok()) listed[i] = entries.value();
      } catch (const std::bad_alloc&) {
      }
    };
    listing.taken = [](std::size_t) {};
    pool.Run(listing);
    std::vector<std::pair<std::string, std::vector<FolderEntry>>> ahead;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (listed[i]) ahead.emplace_back(folders[i], std::move(*listed[i]));
    }
    walk.Ahead(std::move(ahead));
  }

  // The folders in turn, one file of each: conversions at once then write
  // into different folders, where in one folder the host would have them
  // wait for each other to add and rename its entries.
  std::vector<std::size_t> StartOrder() const {
    // A folder's files come one after another, but where its subfolders
    // come between them.
    std::map<std::string_view, std::vector<std::size_t>> byFolder;
    std::vector<std::size_t>* current = nullptr;
    std::string_view currentFolder;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const std::string& path = items_[i].file.path;
      const std::string_view folder = std::string_view(path).substr(0, path.find_last_of('/'));
      if (current == nullptr || folder != currentFolder) {
        current = &byFolder[folder];
        currentFolder = folder;
      }
      current->push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(items_.size());
    for (std::size_t round = 0; order.size() < items_.size(); ++round) {
      for (const auto& [folder, indices] : byFolder) {
        if (round < indices.size()) order.push_back(indices[round]);
      }
    }
    return order;
  }

  TargetNaming Naming() const { return settings_.toProgram ? TargetNaming::kProgram : TargetNaming::kText; }

  // Whether the source is a program, from its first bytes; a named source
  // that is neither a program nor an archive is refused. On the way back,
  // whether it is a text to take: every source that has a target and is no
  // program, which is refused.
  bool Recognise(TextSource& source, Item& item, std::optional<EditorText>& text) {
    text = source.ReadHeader();
    if (settings_.toProgram) {
      if (text) RaiseError(code::kTextIsProgram, item.file.shown);
      // A zip of texts, named: read as a folder once the walk is done.
      item.archive = IsArchiveStart(source.First());
      item.program = !item.archive;
      return item.program;
    }
    item.program = text.has_value();
    if (item.program) return true;
    item.archive = IsArchiveStart(source.First());
    if (item.archive) return false;
    if (item.file.named) RaiseError(code::kNotProgram, item.file.shown);
    const std::string_view first = source.First();
    item.why = FileKindText(std::span<const char>(first.data(), std::min(first.size(), kKindSpan)));
    return false;
  }

  // Two sources whose texts would have one name, or names a disk folding
  // case takes for one: the first program in the run's order has it. Only
  // these are read before the conversions, which need no word with each
  // other then: those of the window that share a name, and those whose name
  // an earlier window's program may have taken.
  void SettleSharedNames() {
    // Told by the names' keys first: only the few whose key another file of
    // the window shares, or an earlier window took, are put together by
    // name.
    std::vector<std::uint64_t> keys;
    keys.reserve(items_.size());
    for (Item& item : items_) {
      item.nameKey = NameKey(item.file.target);
      if (MayBeProgram(item.file) && !item.file.target.empty()) keys.push_back(item.nameKey);
    }
    std::sort(keys.begin(), keys.end());
    const auto shared = [&keys](std::uint64_t key) {
      const auto [from, to] = std::equal_range(keys.begin(), keys.end(), key);
      return to - from > 1;
    };
    std::map<std::string, std::vector<Item*>> byName;
    for (Item& item : items_) {
      if (!MayBeProgram(item.file) || item.file.target.empty()) continue;
      if (shared(item.nameKey) || claimed_.count(item.nameKey) != 0) byName[UpperCased(item.file.target)].push_back(&item);
    }
    for (auto& [name, sharing] : byName) {
      const bool maybeTaken = claimed_.count(NameKey(name)) != 0;
      if (sharing.size() < 2 && !maybeTaken) continue;
      std::optional<std::string> first = maybeTaken ? EarlierProgramNamed(name) : std::nullopt;
      for (Item* item : sharing) {
        item->settled = true;
        try {
          TextSource source(platform_, item->file.path, SpellingOf(item->file), item->file.shown);
          std::optional<EditorText> text;
          Recognise(source, *item, text);
          source.Close();
        } catch (const Failure& failure) {
          item->failure = failure;
        }
        if (!item->program || item->failure) continue;
        if (!first) {
          first = item->file.shown;
        } else {
          item->failure = Failure{code::kSameDestination, Here(), *first + ", " + item->file.shown};
        }
      }
    }
  }

  // The kept form of a name taken: a number, the same for every spelling
  // of the name in any case, so that the names of a whole tree take little
  // room; two names with one number are told apart by EarlierProgramNamed.
  static std::uint64_t NameKey(std::string_view name) {
    std::uint64_t key = 0xCBF29CE484222325ULL;  // FNV-1a
    for (const char byte : name) {
      key ^= static_cast<unsigned char>(UpperCase(byte));
      key *= 0x100000001B3ULL;
    }
    return key;
  }

  // The first program before this window whose text has the name, walked
  // again to find it; nothing when none has (another name with its key).
  std::optional<std::string> EarlierProgramNamed(const std::string& foldedName) {
    FileWalk again(platform_, settings_.sources, Naming());
    std::size_t seen = 0;
    for (std::optional<FoundFile> file = again.Next(); file && seen < before_; file = again.Next(), ++seen) {
      if (!MayBeProgram(*file) || UpperCased(file->target) != foldedName) continue;
      try {
        TextSource source(platform_, file->path, SpellingOf(*file), file->shown);
        const bool program = source.ReadHeader().has_value();
        source.Close();
        if (program != settings_.toProgram) return file->shown;
      } catch (const Failure&) {
      }
    }
    return std::nullopt;
  }

  // The destination's folder, below DIR ("" for DIR itself), made, opened
  // and listed at its first use, from its parent's; a failure to is
  // raised. Folders are made and listed at once by as many conversions as
  // need them. One that the host had no file to list with is made again by
  // the next conversion that needs it.
  const TargetFolder& Folder(const std::string& folder) {
    TargetFolder* target = nullptr;
    {
      const std::lock_guard<std::mutex> lock(foldersLock_);
      std::unique_ptr<TargetFolder>& entry = folders_[folder];
      if (!entry) entry = std::make_unique<TargetFolder>();
      target = entry.get();
    }
    const std::lock_guard<std::mutex> making(target->making);
    if (!target->made) {
      try {
        const std::string shown = Below(settings_.target, folder);
        if (folder.empty()) {
          target->handle = target_;
        } else {
          const TargetFolder& parent = Folder(ParentOf(folder));
          const Outcome<Handle> made = platform_.MakeFolderIn(parent.handle, LastComponent(folder));
          if (!made.ok()) RaiseError(FolderCode(made.refusal()), shown);
          target->handle = made.value();
          target->owned = true;
        }
        target->listing = KeptListing(folder);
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

  // The window's folders, once its conversions are done: their listings
  // are of no use once those have changed the tree.
  void CloseFolders() {
    // Listed once, for the next window too: the folder of a backup that
    // holds 100,000 programs would otherwise be listed again for each
    // window, and the run would grow with the square of its files. What
    // this run wrote into it since is not in the listing, and needs not
    // be: no later text has the name of an earlier one (SettleSharedNames).
    // A folder the window did not use is dropped, so what is kept stays
    // the few folders being written.
    std::map<std::string, std::shared_ptr<const Listing>> kept;
    for (const auto& [path, folder] : folders_) {
      if (folder->owned) platform_.CloseFolder(folder->handle);
      if (folder->listing) kept.emplace(path, folder->listing);
    }
    kept_ = std::move(kept);
    folders_.clear();
  }

  // The listing an earlier window made of the folder, if it kept one.
  std::shared_ptr<const Listing> KeptListing(const std::string& folder) const {
    const auto found = kept_.find(folder);
    return found == kept_.end() ? nullptr : found->second;
  }

  // Whether a file of exactly the destination's name is there. A file whose
  // name differs from it only in case is refused: a disk that ignores case
  // would replace it, one that does not would put the text beside it, and
  // the next copy of the tree to such a disk would lose one of the two.
  // A link there is never written through, and a FIFO, a socket or a
  // device never replaced by a file.
  bool Replaces(const Destination& destination, const TargetFolder& folder) {
    const std::string name = LastComponent(destination.path);
    const auto found = folder.listing->byName.find(UpperCased(name));
    if (found == folder.listing->byName.end()) return false;
    bool replaces = false;
    for (const std::size_t at : found->second) {
      const FolderEntry& there = folder.listing->entries[at];
      if (there.name != name) RaiseError(code::kFileAlreadyExists, Below(FolderOf(destination.shown), there.name));
      if (there.link) RaiseError(code::kLinkInTarget, destination.shown);
      if (there.kind == EntryKind::kOther) RaiseError(code::kNotAPlainFile, destination.shown);
      replaces = true;
    }
    return replaces;
  }

  // The source of the run that is the file with this identity, if any; the
  // run's files are walked again for it, the first time a destination is
  // refused as a program, which a source of the run always is.
  std::optional<std::string> SourceWithIdentity(const FileIdentity& identity) {
    const std::lock_guard<std::mutex> lock(identitiesLock_);
    if (!identitiesRead_) {
      identitiesRead_ = true;
      FileWalk again(platform_, settings_.sources, Naming());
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

  // Never over a program file, nor over a source of the run (a program too,
  // told as the source it is); nor over a file that cannot be read, which
  // may be one. The file looked at stays open, for its replacement to be
  // checked against; nothing when it has gone meanwhile.
  std::optional<Handle> KeepOldDestination(const Destination& destination, const TargetFolder& folder) {
    std::optional<FileIdentity> there;
    try {
      const OpenedUnlessProgram opened =
          LookAtOpened(platform_, platform_.OpenIn(folder.handle, LastComponent(destination.path)), destination.shown,
                       [&there](Handle, const std::optional<FileIdentity>& identity) { there = identity; });
      return opened.handle;
    } catch (const Failure& failure) {
      const std::optional<std::string> source =
          failure.code == code::kFileAlreadyExists && there ? SourceWithIdentity(*there) : std::nullopt;
      if (source) RaiseError(code::kFileAlreadyOpen, *source);
      throw;
    }
  }

  // A text made a program again at its target.
  void ConvertToProgram(Item& item) {
    try {
      TextSource source(platform_, item.file.path, SpellingOf(item.file), item.file.shown);
      std::optional<EditorText> text;
      if (!Recognise(source, item, text)) return;
      MakeTarget(item);
      const Destination destination{item.file.target, Below(settings_.target, item.file.target)};
      const std::string name = LastComponent(destination.path);
      if (platform_.ReservedNameOf(name) != ReservedName::kNone) RaiseError(code::kIllegalRole, destination.shown);
      const TargetFolder& folder = Folder(ParentOf(destination.path));
      item.unchanged = WriteProgramIn(platform_, folder.handle, name, destination.shown, source, settings_.form,
                                      item.file.shown, Replaces(destination, folder)) == ProgramWritten::kUnchanged;
      source.Close();
    } catch (const Failure& failure) {
      item.failure = failure;
    } catch (const std::bad_alloc&) {
      item.failure = Failure{code::kOutOfStringSpace, Here(), item.file.shown};
    }
  }

  // A conversion that the host gave too few files for is tried again with
  // fewer at once, until it is alone.
  void Convert(Item& item) {
    if (item.file.folderEnd) {
      endsDone_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (item.failure) return;
    for (;;) {
      const FileGate::Pass pass = gate_.Enter();
      ConvertOnce(item);
      const bool again = item.failure && item.failure->code == code::kTooManyOpenFiles && gate_.Narrow(pass);
      gate_.Leave();
      if (!again) return;
      item.failure.reset();
    }
  }

  void ConvertOnce(Item& item) {
    if (item.failure || !MayBeProgram(item.file) || (item.settled && !item.program && !item.archive)) return;
    if (settings_.toProgram) {
      if (!item.file.target.empty()) ConvertToProgram(item);
      return;
    }
    try {
      TextSource source(platform_, item.file.path, SpellingOf(item.file), item.file.shown);
      std::optional<EditorText> text;
      if (!Recognise(source, item, text)) return;
      MakeTarget(item);
      const TextWritten written = WriteText(item.file.target, source.handle(), [&](ParagraphStream& stream) {
        const bool whole = source.ConvertTo(stream, *text);
        source.Close();
        return whole;
      });
      item.damaged = written.damaged;
      item.unchanged = written.unchanged;
      if (written.leftOut > 0) item.warning = LeftOutText(std::to_string(written.leftOut), item.file.shown);
    } catch (const Failure& failure) {
      item.failure = failure;
    } catch (const std::bad_alloc&) {
      // A paragraph longer than the memory there is: this file fails, on
      // its worker thread, and the others go on.
      item.failure = Failure{code::kOutOfStringSpace, Here(), item.file.shown};
    }
  }

  // Writes the text that convert gives the stream (and says whether it
  // was whole) at target below DIR; a new text takes the permissions of the
  // file open at permissionsFrom, as cp gives them. Nothing of a text that
  // fails is left.
  TextWritten WriteText(const std::string& target, Handle permissionsFrom,
                        const std::function<bool(ParagraphStream&)>& convert) {
    std::optional<Handle> replacement;
    std::optional<Handle> old;
    TextWritten written;
    try {
      const Destination destination{target, Below(settings_.target, target)};
      const std::string name = LastComponent(destination.path);
      // A text under a name the host takes for a device would go to the
      // device, or nowhere.
      if (platform_.ReservedNameOf(name) != ReservedName::kNone) RaiseError(code::kIllegalRole, destination.shown);
      const TargetFolder& folder = Folder(ParentOf(destination.path));
      // Where the listing found nothing, the text is made as a new file,
      // which never replaces one that appeared since. The old text stays
      // open, for the new one to be compared with as it comes and for its
      // replacement to be checked against.
      if (Replaces(destination, folder)) old = KeepOldDestination(destination, folder);
      std::optional<OldText> oldText;
      if (old) oldText.emplace(platform_, *old, destination.shown);
      const auto put = [this, &destination, &replacement](std::string_view bytes) {
        const Outcome<std::size_t> accepted = platform_.Write(*replacement, bytes.data(), bytes.size());
        if (!accepted.ok()) {
          RaiseRefusal(platform_, accepted.refusal(), TransferCode(accepted.refusal(), false), destination.shown,
                       false);
        }
        if (accepted.value() < bytes.size()) RaiseError(code::kDiskFull, destination.shown);
      };
      // Made at the first byte that differs from the old text, with the
      // part that agreed copied first.
      const auto differs = [&] {
        const Outcome<Handle> made = old ? platform_.CreateReplacementIn(folder.handle, name, *old)
                                         : platform_.CreateNewIn(folder.handle, name, permissionsFrom);
        if (!made.ok()) {
          RaiseRefusal(platform_, made.refusal(), CreationCode(Role::kDestination, made.refusal()),
                       destination.shown, false);
        }
        replacement = made.value();
        if (oldText) oldText->CopyAgreed(put);
      };
      const auto write = [&](std::string_view bytes) {
        if (!replacement) {
          if (oldText && oldText->Agrees(bytes)) return;
          differs();
        }
        put(bytes);
      };
      ParagraphStream stream(settings_.form, write);
      written.damaged = !convert(stream);
      written.leftOut = stream.LeftOut();
      if (!replacement && oldText && oldText->Same()) {
        written.unchanged = true;
        CloseOld(old, destination);
        return written;
      }
      if (!replacement) differs();
      CloseOld(old, destination);
      const Status committed = platform_.CommitReplacement(*replacement);
      replacement.reset();
      if (!committed.ok()) {
        RaiseRefusal(platform_, committed.refusal(), TransferCode(committed.refusal(), false), destination.shown,
                     false);
      }
      return written;
    } catch (...) {
      // The failure is what is told; the old text was only read.
      if (old) static_cast<void>(platform_.Close(*old));
      if (replacement) platform_.DiscardReplacement(*replacement);
      throw;
    }
  }

  // Closed before the move: Windows moves nothing over an open file.
  void CloseOld(std::optional<Handle>& old, const Destination& destination) {
    if (!old) return;
    const Status closed = platform_.Close(*old);
    old.reset();
    if (!closed.ok()) {
      RaiseRefusal(platform_, closed.refusal(), TransferCode(closed.refusal(), false), destination.shown, false);
    }
  }

  // The zipped backups the walk met, read once every file of it is done,
  // one at a time, each entry in the archive's order: a text that a file of
  // the run has is never an entry's, and which of two entries has a text
  // they would share does not hang on -j or on where the windows fall.
  void ReadArchives(InOrderPool& pool, Progress& progress) {
    progress_ = &progress;
    const ArchiveRun run{platform_, *this, pool, settings_.jobs, settings_.toProgram, claimedEntries_};
    for (const FoundFile& file : archives_) {
      if (targetFailed_) return;
      try {
        TextSource source(platform_, file.path, SpellingOf(file), file.shown);
        source.ReadHeader();
        programsInArchive_ = 0;
        ConvertArchive(run, source, file.shown, ArchiveTarget(file));
        source.Close();
        if (programsInArchive_ == 0) {
          emptyFolderTold_ = true;
          progress.Line([&] { WriteFailureLine(platform_, Failure{code::kNoProgram, Here(), file.shown}); });
        }
      } catch (const Failure& failure) {
        EntryOutcome failed;
        failed.shown = file.shown;
        failed.failure = failure;
        Tell(failed);
      } catch (const std::bad_alloc&) {
        EntryOutcome failed;
        failed.shown = file.shown;
        failed.failure = Failure{code::kOutOfStringSpace, Here(), file.shown};
        Tell(failed);
      }
    }
  }

  std::optional<std::string> FileWithText(const std::string& folded) override {
    if (claimed_.count(NameKey(folded)) == 0) return std::nullopt;
    return EarlierProgramNamed(folded);
  }

  TextWritten Write(const std::string& target, Handle permissionsFrom,
                    const std::function<bool(ParagraphStream&)>& convert) override {
    MakeTarget();
    return WriteText(target, permissionsFrom, convert);
  }

  bool WriteProgram(const std::string& target, TextSource& text, const std::string& shown) override {
    MakeTarget();
    const Destination destination{target, Below(settings_.target, target)};
    const std::string name = LastComponent(destination.path);
    if (platform_.ReservedNameOf(name) != ReservedName::kNone) RaiseError(code::kIllegalRole, destination.shown);
    const TargetFolder& folder = Folder(ParentOf(destination.path));
    return WriteProgramIn(platform_, folder.handle, name, destination.shown, text, settings_.form, shown,
                          Replaces(destination, folder)) == ProgramWritten::kUnchanged;
  }

  void Tell(const EntryOutcome& entry) override {
    if (targetFailed_) return;
    // DIR could not be made for the entry's text: the run says no more.
    const std::optional<Failure> targetFailure = TargetFailure();
    if (entry.failure && targetFailure && entry.failure->code == targetFailure->code &&
        entry.failure->subject == targetFailure->subject) {
      targetFailed_ = true;
      status_ = entry.failure->code;
      progress_->Line([&] { WriteFailureLine(platform_, *entry.failure); });
      return;
    }
    if (entry.program) {
      anyProgram_ = true;
      ++programsInArchive_;
    }
    TellOutcome(entry, *progress_);
  }

  // Why a file was skipped: what it is, or why it was never opened.
  std::string_view WhySkipped(const Item& item) const {
    if (!MayBeProgram(item.file)) return Unopened(item.file);
    if (!item.why.empty()) return item.why;
    return kNotATextName;
  }

  // What the run shows of one file, in the run's order. An archive is
  // kept for later; its entries are told and counted, not the archive.
  void Tell(const Item& item, Progress& progress) {
    if (targetFailed_) return;
    if (item.targetFailed) {
      targetFailed_ = true;
      status_ = item.failure->code;
      progress.Line([&] { WriteFailureLine(platform_, *item.failure); });
      return;
    }
    if (item.program && !(item.failure && item.failure->code == code::kSameDestination)) {
      claimed_.insert(item.nameKey);
    }
    if (item.file.folderEnd) {
      if (programsInSource_ == 0) {
        emptyFolderTold_ = true;
        progress.Line([&] { WriteFailureLine(platform_, Failure{code::kNoProgram, Here(), item.file.shown}); });
      }
      programsInSource_ = 0;
      return;
    }
    if (item.program) {
      anyProgram_ = true;
      // A named file is a source of its own, in no named folder.
      if (!item.file.named) ++programsInSource_;
    }
    if (item.archive && !item.failure) {
      // Said by name if it holds no program; its folder is not empty.
      archives_.push_back(item.file);
      if (!item.file.named) ++programsInSource_;
      return;
    }
    const std::string_view why = item.failure || item.program ? std::string_view() : WhySkipped(item);
    TellOutcome(EntryOutcome{item.file.shown, item.file.target, item.program, item.failure, item.damaged,
                             item.unchanged, item.warning, std::string(why)},
                progress);
  }

  // A file's or an entry's outcome, told and counted: a failure, a text
  // written whole or in part, or a skip and why.
  void TellOutcome(const EntryOutcome& outcome, Progress& progress) {
    if (outcome.failure) {
      ++counts_.failed;
      if (status_ == 0) status_ = outcome.failure->code;
      progress.Line([&] { WriteFailureLine(platform_, *outcome.failure); });
    } else if (outcome.damaged) {
      ++counts_.damaged;
      if (status_ == 0) status_ = code::kSourceTruncated;
      progress.Line([&] { WriteErrorLine(platform_, KeptDamagedText(outcome.shown)); });
    } else if (outcome.program) {
      ++(outcome.unchanged ? counts_.unchanged : counts_.converted);
      if (settings_.verbose) {
        progress.Line([&] {
          WriteErrorLine(platform_, VisibleText(outcome.shown) + " -> " +
                                        VisibleText(Below(settings_.target, outcome.target)) +
                                        (outcome.unchanged ? ", unchanged" : ""));
        });
      }
      if (!outcome.warning.empty()) progress.Line([&] { WriteErrorLine(platform_, outcome.warning); });
    } else {
      ++counts_.skipped;
      if (settings_.verbose) {
        progress.Line([&] { WriteErrorLine(platform_, SkippedText(outcome.shown, outcome.why)); });
      }
    }
  }

  Platform& platform_;
  const BackupSettings& settings_;
  FileGate gate_;
  std::string targetPath_;
  Handle target_ = -1;       // DIR, open and locked for the run
  bool targetThere_ = false;
  std::mutex targetLock_;  // DIR's making and opening, and their failure
  std::optional<Failure> targetFailure_;
  bool targetFailed_ = false;  // told: the run ends
  std::vector<Item> items_;  // the window
  std::size_t before_ = 0;   // the files of the run before it
  std::mutex foldersLock_;
  std::map<std::string, std::unique_ptr<TargetFolder>> folders_;
  // The listings of the folders the last window wrote into; read only.
  std::map<std::string, std::shared_ptr<const Listing>> kept_;
  std::mutex identitiesLock_;
  bool identitiesRead_ = false;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> identities_;
  // The names taken by the programs of earlier windows, as NameKey gives
  // them.
  std::unordered_set<std::uint64_t> claimed_;
  // The zipped backups met, in the run's order; the names their entries
  // took, folded, and the entries.
  std::vector<FoundFile> archives_;
  std::map<std::string, std::string> claimedEntries_;
  Progress* progress_ = nullptr;  // while the archives are read
  std::size_t programsInArchive_ = 0;
  RunCounts counts_;
  // The ends of named folders among the jobs done, which the progress
  // leaves out of its count.
  std::atomic<std::size_t> endsDone_{0};
  bool anyProgram_ = false;
  // The programs of the named source being told, and whether a named folder
  // was said to hold none.
  std::size_t programsInSource_ = 0;
  bool emptyFolderTold_ = false;
  int status_ = 0;
};

}  // namespace

int RunBackup(Platform& platform, const BackupSettings& settings) { return Backup(platform, settings).Run(); }

}  // namespace gleantxt
