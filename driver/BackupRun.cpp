#include "driver/BackupRun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "convert/ArchiveEntries.h"
#include "convert/FileConversion.h"
#include "convert/TargetTree.h"
#include "driver/FileGate.h"
#include "files/FolderWalk.h"
#include "format/FileKinds.h"
#include "format/TextNames.h"
#include "driver/FormLines.h"
#include "driver/ParallelJobs.h"
#include "driver/Progress.h"
#include "driver/TakenNames.h"
#include "errors/Messages.h"
#include "errors/VisibleText.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

// One file of the run, from its finding to its outcome. A window holds a
// thousand of them: what most files never have takes a pointer, and the
// flags lie together.
struct Item {
  FoundFile file;
  // A zipped backup from a pipe, held open since it was looked at.
  std::shared_ptr<TextSource> heldArchive;
  // Its text's name, as NameKey keeps it.
  std::uint64_t nameKey = 0;
  KeptFailure failure;
  std::size_t leftOut = 0;
  // What a file that is no program is, as -v tells it.
  std::string why;
  bool program = false;
  // A zipped backup, read as a folder once the walk is done.
  bool archive = false;
  // Settled before the conversions start: one of two or more sources whose
  // texts would share a name, looked at first to find which one has it.
  bool settled = false;
  // Its failure is DIR's own, which ends the run.
  bool targetFailed = false;
  // A program cut short: its text is written as far as it goes.
  bool damaged = false;
  // Its text is already there, byte for byte, and was left as it was.
  bool unchanged = false;

  // What its conversion, or the look at it, found.
  void Take(const FileOutcome& done) {
    program = done.program;
    archive = done.archive;
    if (done.heldArchive) heldArchive = done.heldArchive;
    failure = done.failure;
    targetFailed = done.targetFailed;
    damaged = done.damaged;
    unchanged = done.unchanged;
    leftOut = done.leftOut;
    why = done.why;
  }
};

constexpr std::size_t kAloneWindow = 64;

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
      tree_.emplace(platform_, settings_.target, settings_.sources, Naming());
    } catch (const Failure& failure) {
      // Nothing can be written anywhere: the run ends at once.
      WriteFailureLine(platform_, failure);
      return failure.code;
    }
    // As spelt on disk, as the walk spells the folders it meets.
    const std::string excluded = platform_.SpelledPath(tree_->Path());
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
    // Two windows: one converting, the next walked beside it and started
    // as soon as it is settled, so that the workers go on to its files as
    // the last ones of the window before end.
    std::array<Files, 2> windows;
    Files* running = nullptr;
    std::size_t walked = 0;
    for (std::size_t turn = 0;; ++turn) {
      Files& window = windows[turn % 2];
      window.items.clear();
      window.before = walked;
      if (running == nullptr) {
        ListAhead(walk, pool);
        TakeWindow(walk, window.items);
        // Listed before this window's conversions change the tree, and of
        // no use once they have.
        walk.Behind();
      } else {
        const bool cut = TakeWindow(walk, window.items, true);
        // Settled beside the conversions of the window before only where
        // no file of this one may share a name with one of that one: which
        // of those are programs is not known until they are told.
        if (cut || SharesNames(window, *running)) {
          FinishWindow(pool, *running);
          running = nullptr;
          tree_->CloseFolders();
          if (targetFailed_) break;
          if (cut) TakeWindow(walk, window.items);
        }
      }
      walked += window.items.size();
      before_ = window.before;
      if (window.items.empty()) break;
      SettleSharedNames(window);
      StartWindow(pool, window, progress);
      if (running != nullptr) {
        FinishWindow(pool, *running);
        // What this window's conversions may use stays open.
        tree_->CloseFoldersBefore(window.number);
      }
      running = &window;
      if (!walkAhead) {
        FinishWindow(pool, window);
        running = nullptr;
        tree_->CloseFolders();
      }
      if (targetFailed_) break;
    }
    if (running != nullptr) {
      FinishWindow(pool, *running);
      tree_->CloseFolders();
    }
    before_ = walked;
    if (!targetFailed_) {
      ReadArchives(pool, progress);
      tree_->CloseFolders();
    }
    tree_.reset();
    // DIR could not be made: nothing was written, and the run says no more.
    if (targetFailed_) return status_;
    if (!anyProgram_) {
      // Said once: by name for each folder named, else on its own. Texts
      // taken back to programs are found by their names alone: a run of
      // them that found none has each folder's line or each name's failure,
      // and no line of its own.
      if (!emptyFolderTold_ && !settings_.toProgram) {
        progress.Line([&] { WriteFailureLine(platform_, Failure{code::kNoProgram, Here(), {}}); });
      }
      // Either way a run with nothing to convert at all has not done its job.
      if (status_ == 0) status_ = code::kNoProgram;
    }
    progress.Finish(counts_);
    return status_;
  }

 private:
  // A window of the run's files, and what its conversions need while they
  // run.
  struct Files {
    std::vector<Item> items;
    std::vector<std::size_t> order;
    InOrderJobs jobs;
    std::size_t before = 0;    // the files of the run before it
    std::uint64_t number = 0;  // as the target tree counts them
    // The keys of the names its files may take, sorted.
    std::vector<std::uint64_t> keys;
    // The ends of named folders among its jobs done, which the progress
    // leaves out of its count.
    std::atomic<std::size_t> endsDone{0};
    // Handed to the workers, its results still to be taken; else every job
    // ran when it started.
    bool started = false;
  };

  void StartWindow(InOrderPool& pool, Files& window, Progress& progress) {
    window.order = StartOrder(window.items);
    window.endsDone.store(0, std::memory_order_relaxed);
    InOrderJobs& jobs = window.jobs;
    jobs = InOrderJobs{};
    jobs.count = window.items.size();
    jobs.threads = settings_.jobs;
    jobs.startOrder = window.order;
    jobs.job = [this, &window](std::size_t i) { Convert(window.items[i], window.endsDone); };
    jobs.taken = [this, &window, &progress](std::size_t i) { Tell(window.items[i], progress); };
    jobs.progress = [this, &window, &progress](std::size_t done, std::size_t last) {
      // Files alone are counted: the ends of folders are none.
      const std::size_t before = window.before + done;
      const std::size_t ends = endsTold_ + window.endsDone.load(std::memory_order_relaxed);
      progress.Show(before - std::min(before, ends), window.items[last].file.shown);
    };
    tree_->NextWindow();
    window.number = tree_->Window();
    window.started = pool.Start(jobs);
  }

  // Its files told, in the run's order, once each is done.
  void FinishWindow(InOrderPool& pool, Files& window) {
    if (window.started) pool.Finish();
    window.started = false;
    endsTold_ += window.endsDone.load(std::memory_order_relaxed);
  }

  // Whether a file of the window may take a name that a file of the window
  // before it may take: told apart by their keys, so that two names of one
  // key count as one.
  bool SharesNames(const Files& window, const Files& before) const {
    for (const Item& item : window.items) {
      if (!MayBeProgram(item.file) || item.file.target.empty()) continue;
      if (std::binary_search(before.keys.begin(), before.keys.end(), NameKey(item.file.target))) return true;
    }
    return false;
  }

  // The next window's files, as the walk gives them. Beside the
  // conversions, a folder that the host had no file to list with (they held
  // them all) cuts the window short there, and is listed again once they are
  // done; true then.
  bool TakeWindow(FileWalk& walk, std::vector<Item>& window, bool besideConversions = false) {
    // Room for the window at once: grown as it fills, it held a window and
    // a half while it moved.
    window.reserve(Window());
    while (window.size() < Window()) {
      std::optional<FoundFile> file = walk.Next();
      if (!file) break;
      if (besideConversions && file->failure && file->failure->code == code::kTooManyOpenFiles && walk.Again()) {
        return true;
      }
      window.emplace_back();
      window.back().file = std::move(*file);
      if (window.back().file.failure) window.back().failure = window.back().file.failure;
    }
    return false;
  }

  // How many files a window holds. One conversion at a time runs none
  // beside another, and its windows serve only to settle shared names a
  // window at a time: a few dozen files do that as well as a thousand, in
  // a fraction of the room.
  std::size_t Window() const {
    return settings_.jobs > 1 ? settings_.window : std::min(settings_.window, kAloneWindow);
  }

  // Whether a source named lies in DIR, or is it: its path begins with
  // DIR's, in any case (the walk matches names so), after DIR's last '/'.
  bool AnySourceInTarget() const { return tree_->HoldsSource(); }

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
  static std::vector<std::size_t> StartOrder(const std::vector<Item>& items) {
    // A folder's files come one after another, but where its subfolders
    // come between them.
    std::map<std::string_view, std::vector<std::size_t>> byFolder;
    std::vector<std::size_t>* current = nullptr;
    std::string_view currentFolder;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string& path = items[i].file.path;
      const std::string_view folder = std::string_view(path).substr(0, path.find_last_of('/'));
      if (current == nullptr || folder != currentFolder) {
        current = &byFolder[folder];
        currentFolder = folder;
      }
      current->push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (std::size_t round = 0; order.size() < items.size(); ++round) {
      for (const auto& [folder, indices] : byFolder) {
        if (round < indices.size()) order.push_back(indices[round]);
      }
    }
    return order;
  }

  TargetNaming Naming() const { return settings_.toProgram ? TargetNaming::kProgram : TargetNaming::kText; }

  // Two sources whose texts would have one name, or names a disk folding
  // case takes for one: the first program in the run's order has it. Only
  // these are read before the conversions, which need no word with each
  // other then: those of the window that share a name, and those whose name
  // an earlier window's program may have taken.
  void SettleSharedNames(Files& window) {
    std::vector<Item>& items = window.items;
    // Told by the names' keys first: only the few whose key another file of
    // the window shares, or an earlier window took, are put together by
    // name.
    std::vector<std::uint64_t>& keys = window.keys;
    keys.clear();
    keys.reserve(items.size());
    for (Item& item : items) {
      item.nameKey = NameKey(item.file.target);
      if (MayBeProgram(item.file) && !item.file.target.empty()) keys.push_back(item.nameKey);
    }
    std::sort(keys.begin(), keys.end());
    const auto shared = [&keys](std::uint64_t key) {
      const auto [from, to] = std::equal_range(keys.begin(), keys.end(), key);
      return to - from > 1;
    };
    std::map<std::string, std::vector<Item*>> byName;
    for (Item& item : items) {
      if (!MayBeProgram(item.file) || item.file.target.empty()) continue;
      if (shared(item.nameKey) || claimed_.Contains(item.nameKey)) byName[UpperCased(item.file.target)].push_back(&item);
    }
    for (auto& [name, sharing] : byName) {
      const bool maybeTaken = claimed_.Contains(NameKey(name));
      if (sharing.size() < 2 && !maybeTaken) continue;
      std::optional<std::string> first = maybeTaken ? EarlierProgramNamed(name) : std::nullopt;
      for (Item* item : sharing) {
        item->settled = true;
        item->Take(LookAtFile(TreeRun{platform_, *tree_, settings_.form, settings_.toProgram}, item->file));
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
      const std::optional<bool> program = HoldsProgram(platform_, *file);
      if (program && *program != settings_.toProgram) return file->shown;
    }
    return std::nullopt;
  }

  // A conversion that the host gave too few files for is tried again with
  // fewer at once, until it is alone.
  void Convert(Item& item, std::atomic<std::size_t>& endsDone) {
    if (item.file.folderEnd) {
      endsDone.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (item.failure) return;
    FewerAtOnce([this, &item] {
      item.failure.reset();
      ConvertOnce(item);
      return item.failure && item.failure->code == code::kTooManyOpenFiles;
    });
  }

  // Runs a conversion, which says whether the host had too few files for it,
  // again with fewer at once while others held files beside it. Alone, it
  // may still lack the files that the window's folders of the target tree
  // hold, one for each folder written into: given back (they are opened
  // again as they are needed), and tried once more before any other
  // conversion comes in, so that what it lacks then it would lack on its
  // own.
  void FewerAtOnce(const std::function<bool()>& convert) {
    for (;;) {
      const FileGate::Pass pass = gate_.Enter();
      const bool lacked = convert();
      const bool again = lacked && gate_.Narrow(pass);
      if (lacked && !again && tree_->ReleaseFolders()) convert();
      gate_.Leave();
      if (!again) return;
    }
  }

  void ConvertOnce(Item& item) {
    if (item.failure || !MayBeProgram(item.file) || (item.settled && !item.program && !item.archive)) return;
    // A pipe gives its bytes once: the look at it has them.
    if (item.heldArchive) return;
    item.Take(ConvertFile(TreeRun{platform_, *tree_, settings_.form, settings_.toProgram}, item.file));
  }

  // The zipped backups the walk met, read once every file of it is done,
  // one at a time, each entry in the archive's order: a text that a file of
  // the run has is never an entry's, and which of two entries has a text
  // they would share does not hang on -j or on where the windows fall.
  void ReadArchives(InOrderPool& pool, Progress& progress) {
    progress_ = &progress;
    pool_ = &pool;
    const ArchiveRun run{TreeRun{platform_, *tree_, settings_.form, settings_.toProgram}, *this, settings_.jobs,
                         claimedEntries_};
    for (const auto& archive : archives_) {
      const FoundFile& file = archive.first;
      if (targetFailed_) return;
      try {
        programsInArchive_ = 0;
        ConvertArchive(run, file, archive.second.get());
        if (programsInArchive_ == 0) {
          emptyFolderTold_ = true;
          progress.Line([&] { WriteFailureLine(platform_, Failure{code::kNoProgram, Here(), file.shown}); });
        }
      } catch (const Failure& failure) {
        FileOutcome failed;
        failed.shown = file.shown;
        failed.failure = failure;
        Tell(failed);
      } catch (const std::bad_alloc&) {
        FileOutcome failed;
        failed.shown = file.shown;
        failed.failure = Failure{code::kOutOfStringSpace, Here(), file.shown};
        Tell(failed);
      }
    }
  }

  std::optional<std::string> FileWithText(const std::string& folded) override {
    if (!claimed_.Contains(NameKey(folded))) return std::nullopt;
    return EarlierProgramNamed(folded);
  }

  void RunInOrder(std::size_t count, const std::function<bool(std::size_t)>& job,
                  const std::function<void(std::size_t)>& taken) override {
    InOrderJobs jobs;
    jobs.count = count;
    jobs.threads = settings_.jobs;
    jobs.job = [this, &job](std::size_t i) { FewerAtOnce([&job, i] { return job(i); }); };
    jobs.taken = taken;
    pool_->Run(jobs);
  }

  void Tell(const FileOutcome& entry) override {
    if (targetFailed_) return;
    // DIR could not be made for the entry's text: the run says no more.
    const std::optional<Failure> targetFailure = tree_->MakeFailure();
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
      claimed_.Add(item.nameKey);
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
      archives_.push_back({item.file, std::move(item.heldArchive)});
      if (!item.file.named) ++programsInSource_;
      return;
    }
    FileOutcome outcome;
    outcome.shown = item.file.shown;
    outcome.target = item.file.target;
    outcome.program = item.program;
    outcome.failure = item.failure.Optional();
    outcome.damaged = item.damaged;
    outcome.unchanged = item.unchanged;
    outcome.leftOut = item.leftOut;
    if (!item.failure && !item.program) outcome.why = WhySkipped(item);
    TellOutcome(outcome, progress);
  }

  // A file's or an entry's outcome, told and counted: a failure, a text
  // written whole or in part, or a skip and why.
  void TellOutcome(const FileOutcome& outcome, Progress& progress) {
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
                                        VisibleText(tree_->Shown(outcome.target)) +
                                        (outcome.unchanged ? ", unchanged" : ""));
        });
      }
      if (outcome.leftOut > 0) {
        progress.Line(
            [&] { WriteErrorLine(platform_, LeftOutText(std::to_string(outcome.leftOut), outcome.shown)); });
      }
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
  std::optional<TargetTree> tree_;
  bool targetFailed_ = false;  // told: the run ends
  std::size_t before_ = 0;  // the files of the run before the window settled
  // The names taken by the programs of earlier windows, as NameKey gives
  // them.
  TakenNames claimed_;
  // The zipped backups met, in the run's order; the names their entries
  // took, folded, and the entries.
  std::vector<std::pair<FoundFile, std::shared_ptr<TextSource>>> archives_;
  std::map<std::string, std::string> claimedEntries_;
  Progress* progress_ = nullptr;  // while the archives are read
  InOrderPool* pool_ = nullptr;
  std::size_t programsInArchive_ = 0;
  RunCounts counts_;
  // The ends of named folders in the windows told.
  std::size_t endsTold_ = 0;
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
