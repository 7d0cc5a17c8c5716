#include "driver/BackupRun.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <unordered_set>

#include "files/FolderWalk.h"
#include "files/HostFile.h"
#include "files/NormalisePath.h"
#include "format/ParagraphStream.h"
#include "files/ProgramGuard.h"
#include "files/RefusalCodes.h"
#include "format/TextNames.h"
#include "files/TextSource.h"
#include "driver/FileGate.h"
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
  // Settled before the conversions start: one of two or more sources whose
  // texts would share a name, looked at first to find which one has it.
  bool settled = false;
  // Its text's name, as NameKey keeps it.
  std::uint64_t nameKey = 0;
  std::optional<Failure> failure;
  std::string warning;
};

// A folder of the target tree, made and listed once, by whichever conversion
// needs it first; the others that need it meanwhile wait for that one alone.
struct TargetFolder {
  std::mutex making;
  bool made = false;  // or failed for good: then the failure is kept
  std::optional<Failure> failure;
  std::vector<FolderEntry> entries;
};

std::string Below(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

std::string LastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Where a text goes: the platform path, and DIR as typed with the text's
// path below it, as messages show it. Made by the conversion and dropped
// with it: a window's files hold only what the walk gave them, which the
// walking thread frees again.
struct Destination {
  std::string path;
  std::string shown;
};

std::pair<std::uint64_t, std::uint64_t> Key(const FileIdentity& identity) { return {identity.volume, identity.file}; }

// A named source is found as the DOS form finds a name; a file met in a walk
// is opened by the names its folders' listings gave, and no other.
Spelling SpellingOf(const FoundFile& file) { return file.named ? Spelling::kAnyCase : Spelling::kListed; }

ErrorCode FolderCode(const Refusal& refusal) {
  return refusal.hardware != HardwareFailure::kNone ? HardwareCode(refusal.hardware, false)
                                                    : OpenCode(Role::kSource, refusal, false);
}

// What a source may be: a file, or anything named on the command line (a
// pipe is read as it comes); a link to a folder and a device met in a walk
// are skipped.
bool MayBeProgram(const FoundFile& file) {
  if (file.failure || file.kind == EntryKind::kLinkToFolder) return false;
  return file.named || file.kind == EntryKind::kFile;
}

class Backup {
 public:
  Backup(Platform& platform, const BackupSettings& settings)
      : platform_(platform), settings_(settings), gate_(settings.jobs) {}

  int Run() {
    try {
      targetPath_ = NormalisePath(settings_.target, platform_).path.typed;
      MakeFolders(targetPath_, settings_.target);
    } catch (const Failure& failure) {
      // Nothing can be written anywhere: the run ends at once.
      WriteFailureLine(platform_, Failure{failure.code, failure.where, settings_.target});
      return failure.code;
    }
    // Counted first for the progress, where it is shown; then taken a
    // window at a time, so that what the run holds does not grow with the
    // number of files.
    std::size_t total = 0;
    if (Progress::Shown(platform_)) {
      for (FileWalk counting(platform_, settings_.sources); counting.Next();) ++total;
    }
    Progress progress(platform_, total, settings_.verbose);
    FileWalk walk(platform_, settings_.sources);
    // Started once for every window.
    InOrderPool pool(settings_.jobs);
    for (std::size_t doneBefore = 0;; doneBefore += items_.size()) {
      before_ = doneBefore;
      items_.clear();
      folders_.clear();
      ListAhead(walk, pool);
      while (items_.size() < settings_.window) {
        std::optional<FoundFile> file = walk.Next();
        if (!file) break;
        items_.emplace_back();
        items_.back().file = std::move(*file);
        if (items_.back().file.failure) items_.back().failure = items_.back().file.failure;
      }
      // Listed before this window's conversions change the tree, and of no
      // use once they have.
      walk.Behind();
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
        progress.Show(doneBefore + done, items_[last].file.shown);
      };
      pool.Run(jobs);
    }
    progress.Finish(converted_, skipped_, failed_);
    return status_;
  }

 private:
  // Makes the folder and every one above it that is missing.
  void MakeFolders(const std::string& path, std::string_view shown) {
    // "C:/" and the root's components are walked down from the drive.
    for (std::size_t at = path.find('/', 3);; at = path.find('/', at + 1)) {
      const Status made = platform_.MakeFolder(path.substr(0, at));
      if (!made.ok()) RaiseError(FolderCode(made.refusal()), shown);
      if (at == std::string::npos) break;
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

  // Whether the source is a program, from its first bytes; a named source
  // that is not one is refused.
  bool Recognise(TextSource& source, Item& item, std::optional<EditorText>& text) {
    text = source.ReadHeader();
    item.program = text.has_value();
    if (!item.program && item.file.named) RaiseError(code::kNotProgram, item.file.shown);
    return item.program;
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
    FileWalk again(platform_, settings_.sources);
    std::size_t seen = 0;
    for (std::optional<FoundFile> file = again.Next(); file && seen < before_; file = again.Next(), ++seen) {
      if (!MayBeProgram(*file) || UpperCased(file->target) != foldedName) continue;
      try {
        TextSource source(platform_, file->path, SpellingOf(*file), file->shown);
        const bool program = source.ReadHeader().has_value();
        source.Close();
        if (program) return file->shown;
      } catch (const Failure&) {
      }
    }
    return std::nullopt;
  }

  // The destination's folder's entries, made and listed at its first use;
  // a failure to is raised. Folders are made and listed at once by as many
  // conversions as need them. One that the host had no file to list with
  // is listed again by the next conversion that needs it.
  const std::vector<FolderEntry>& Folder(const std::string& folder, const std::string& shown) {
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
        // Its parent is there but for the first folder of a new branch.
        if (const Status made = platform_.MakeFolder(folder); !made.ok()) MakeFolders(folder, shown);
        const Outcome<std::vector<FolderEntry>> listed = platform_.ListFolder(folder);
        if (!listed.ok()) RaiseError(FolderCode(listed.refusal()), shown);
        target->entries = listed.value();
        target->made = true;
      } catch (const Failure& failure) {
        if (failure.code == code::kTooManyOpenFiles) throw;
        target->failure = failure;
        target->made = true;
      }
    }
    if (target->failure) throw *target->failure;
    return target->entries;
  }

  // Whether a file of exactly the destination's name is there. A file whose
  // name differs from it only in case is refused: a disk that ignores case
  // would replace it, one that does not would put the text beside it, and
  // the next copy of the tree to such a disk would lose one of the two.
  bool Replaces(const Destination& destination) {
    const std::vector<FolderEntry>& entries = Folder(FolderOf(destination.path), FolderOf(destination.shown));
    const std::string name = LastComponent(destination.path);
    bool replaces = false;
    for (const FolderEntry& there : entries) {
      if (UpperCased(there.name) != UpperCased(name)) continue;
      if (there.name != name) RaiseError(code::kFileAlreadyExists, Below(FolderOf(destination.shown), there.name));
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
      FileWalk again(platform_, settings_.sources);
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
  // may be one.
  void KeepOldDestination(const Destination& destination) {
    std::optional<FileIdentity> there;
    std::optional<Refusal> unread;
    try {
      unread = KeepProgram(platform_, destination.shown, destination.path,
                           [&there](Handle, const std::optional<FileIdentity>& identity) { there = identity; });
    } catch (const Failure& failure) {
      const std::optional<std::string> source =
          failure.code == code::kFileAlreadyExists && there ? SourceWithIdentity(*there) : std::nullopt;
      if (source) RaiseError(code::kFileAlreadyOpen, *source);
      throw;
    }
    if (unread) {
      RaiseRefusal(platform_, *unread, OpenCode(Role::kDestination, *unread, false), destination.shown, false);
    }
  }

  // A conversion that the host gave too few files for is tried again with
  // fewer at once, until it is alone.
  void Convert(Item& item) {
    if (item.failure) return;
    for (;;) {
      gate_.Enter();
      ConvertOnce(item);
      const bool again = item.failure && item.failure->code == code::kTooManyOpenFiles && gate_.Narrow();
      gate_.Leave();
      if (!again) return;
      item.failure.reset();
    }
  }

  void ConvertOnce(Item& item) {
    if (item.failure || !MayBeProgram(item.file) || (item.settled && !item.program)) return;
    std::optional<Handle> replacement;
    try {
      TextSource source(platform_, item.file.path, SpellingOf(item.file), item.file.shown);
      std::optional<EditorText> text;
      if (!Recognise(source, item, text)) return;
      const Destination destination{Below(targetPath_, item.file.target), Below(settings_.target, item.file.target)};
      // Where the listing found nothing, the text is made as a new file,
      // which never replaces one that appeared since.
      const bool replaces = Replaces(destination);
      if (replaces) KeepOldDestination(destination);
      const Outcome<Handle> made =
          replaces ? platform_.CreateReplacement(destination.path) : platform_.CreateNew(destination.path);
      if (!made.ok()) {
        RaiseRefusal(platform_, made.refusal(), CreationCode(Role::kDestination, made.refusal()),
                     destination.shown, false);
      }
      replacement = made.value();
      const auto write = [this, &destination, handle = *replacement](std::string_view bytes) {
        const Outcome<std::size_t> written = platform_.Write(handle, bytes.data(), bytes.size());
        if (!written.ok()) {
          RaiseRefusal(platform_, written.refusal(), TransferCode(written.refusal(), false), destination.shown,
                       false);
        }
        if (written.value() < bytes.size()) RaiseError(code::kDiskFull, destination.shown);
      };
      ParagraphStream stream(settings_.form, write);
      source.ConvertTo(stream, *text);
      source.Close();
      const Status committed = platform_.CommitReplacement(*replacement);
      replacement.reset();
      if (!committed.ok()) {
        RaiseRefusal(platform_, committed.refusal(), TransferCode(committed.refusal(), false), destination.shown,
                     false);
      }
      if (stream.LeftOut() > 0) item.warning = LeftOutText(std::to_string(stream.LeftOut()), item.file.shown);
    } catch (const Failure& failure) {
      if (replacement) platform_.DiscardReplacement(*replacement);
      item.failure = failure;
    } catch (const std::bad_alloc&) {
      // A paragraph longer than the memory there is: this file fails, on
      // its worker thread, and the others go on.
      if (replacement) platform_.DiscardReplacement(*replacement);
      item.failure = Failure{code::kOutOfStringSpace, Here(), item.file.shown};
    }
  }

  // What the run shows of one file, in the run's order.
  void Tell(const Item& item, Progress& progress) {
    if (item.program && !(item.failure && item.failure->code == code::kSameDestination)) {
      claimed_.insert(item.nameKey);
    }
    if (item.failure) {
      ++failed_;
      if (status_ == 0) status_ = item.failure->code;
      progress.Line([&] { WriteFailureLine(platform_, *item.failure); });
    } else if (item.program) {
      ++converted_;
      if (settings_.verbose) {
        progress.Line([&] {
          WriteErrorLine(platform_, VisibleText(item.file.shown) + " -> " +
                                        VisibleText(Below(settings_.target, item.file.target)));
        });
      }
      if (!item.warning.empty()) progress.Line([&] { WriteErrorLine(platform_, item.warning); });
    } else {
      ++skipped_;
      if (settings_.verbose && item.file.kind == EntryKind::kLinkToFolder) {
        progress.Line([&] { WriteErrorLine(platform_, "Link to a folder, not walked - " + VisibleText(item.file.shown)); });
      }
    }
  }

  Platform& platform_;
  const BackupSettings& settings_;
  FileGate gate_;
  std::string targetPath_;
  std::vector<Item> items_;  // the window
  std::size_t before_ = 0;   // the files of the run before it
  std::mutex foldersLock_;
  std::map<std::string, std::unique_ptr<TargetFolder>> folders_;
  std::mutex identitiesLock_;
  bool identitiesRead_ = false;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> identities_;
  // The names taken by the programs of earlier windows, as NameKey gives
  // them.
  std::unordered_set<std::uint64_t> claimed_;
  std::size_t converted_ = 0;
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
  int status_ = 0;
};

}  // namespace

int RunBackup(Platform& platform, const BackupSettings& settings) { return Backup(platform, settings).Run(); }

}  // namespace gleantxt
