#include "driver/BackupRun.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "convert/FolderWalk.h"
#include "convert/HostFile.h"
#include "convert/NormalisePath.h"
#include "convert/ParagraphStream.h"
#include "convert/ProgramGuard.h"
#include "convert/RefusalCodes.h"
#include "convert/TextNames.h"
#include "convert/TextSource.h"
#include "text/AsciiCase.h"
#include "driver/FormLines.h"
#include "driver/ParallelJobs.h"
#include "driver/Progress.h"
#include "errors/Messages.h"

namespace gleantxt {

namespace {

// One file of the run, from its finding to its outcome.
struct Item {
  FoundFile file;
  bool program = false;
  std::optional<FileIdentity> identity;
  std::string destination;       // the platform path of its text
  std::string destinationShown;  // DIR as typed, then the text's path below it
  std::string folder;            // the platform path of the destination's folder
  bool replaces = false;         // a file of that exact name is there
  std::optional<Failure> failure;
  std::string warning;
};

std::string Below(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

std::string LastComponent(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::pair<std::uint64_t, std::uint64_t> Key(const FileIdentity& identity) { return {identity.volume, identity.file}; }

// A named source is found as the DOS form finds a name; a file met in a walk
// is opened by the name it has, and no other.
Spelling SpellingOf(const FoundFile& file) { return file.named ? Spelling::kAnyCase : Spelling::kExact; }

ErrorCode FolderCode(const Refusal& refusal) {
  return refusal.hardware != HardwareFailure::kNone ? HardwareCode(refusal.hardware, false)
                                                    : OpenCode(Role::kSource, refusal, false);
}

class Backup {
 public:
  Backup(Platform& platform, const BackupSettings& settings) : platform_(platform), settings_(settings) {}

  int Run() {
    try {
      targetPath_ = NormalisePath(settings_.target, platform_).hostPath;
      MakeFolders(targetPath_, settings_.target);
    } catch (const Failure& failure) {
      // Nothing can be written anywhere: the run ends at once.
      WriteFailureLine(platform_, Failure{failure.code, failure.where, settings_.target});
      return failure.code;
    }
    for (FoundFile& file : FindFiles(platform_, settings_.sources)) {
      items_.emplace_back();
      items_.back().file = std::move(file);
    }

    RunInOrder(items_.size(), settings_.jobs, [this](std::size_t i) { Recognise(items_[i]); }, [](std::size_t) {});
    Assign();
    Progress progress(platform_, items_.size(), settings_.verbose);
    RunInOrder(items_.size(), settings_.jobs, [this](std::size_t i) { Convert(items_[i]); },
               [this, &progress](std::size_t i) { Tell(items_[i], progress); });
    progress.Finish(converted_, skipped_, failed_);
    return status_;
  }

 private:
  // Makes the folder and every one above it that is missing.
  void MakeFolders(const std::string& path, std::string_view shown) {
    // "C:/" and the root's components are walked down from the drive.
    for (std::size_t at = path.find('/', 3); ; at = path.find('/', at + 1)) {
      const std::string prefix = path.substr(0, at);
      const Status made = platform_.MakeFolder(prefix);
      if (!made.ok()) RaiseError(FolderCode(made.refusal()), shown);
      if (at == std::string::npos) break;
    }
  }

  // Which files are programs, read from their first bytes.
  void Recognise(Item& item) {
    if (item.file.failure) {
      item.failure = item.file.failure;
      return;
    }
    if (item.file.kind == EntryKind::kLinkToFolder || (!item.file.named && item.file.kind != EntryKind::kFile)) return;
    try {
      TextSource source(platform_, item.file.path, SpellingOf(item.file), item.file.shown);
      item.program = source.ReadHeader().has_value();
      item.identity = source.Identity();
      source.Close();
      if (!item.program && item.file.named) RaiseError(code::kNotProgram, item.file.shown);
    } catch (const Failure& failure) {
      item.failure = failure;
    }
  }

  // Each program gets its destination, the first in the run's order when
  // two would share one; the folders are made and looked at, once each.
  void Assign() {
    std::map<std::string, const Item*> claimed;
    std::map<std::string, std::optional<Failure>> folders;
    std::map<std::string, std::vector<std::string>> listings;
    for (Item& item : items_) {
      if (!item.program || item.failure) continue;
      if (item.identity) sources_.emplace(Key(*item.identity), &item);
      const auto [at, first] = claimed.emplace(UpperCased(item.file.target), &item);
      if (!first) {
        item.failure = Failure{code::kSameDestination, Here(), at->second->file.shown + ", " + item.file.shown};
        continue;
      }
      item.destination = Below(targetPath_, item.file.target);
      item.destinationShown = Below(settings_.target, item.file.target);
      item.folder = FolderOf(item.destination);
      auto [folder, unseen] = folders.emplace(item.folder, std::nullopt);
      if (unseen) {
        try {
          MakeFolders(item.folder, FolderOf(item.destinationShown));
          const Outcome<std::vector<std::string>> listed = platform_.ListFolder(item.folder);
          if (!listed.ok()) RaiseError(FolderCode(listed.refusal()), FolderOf(item.destinationShown));
          listings[item.folder] = listed.value();
        } catch (const Failure& failure) {
          folder->second = failure;
        }
      }
      if (folder->second) {
        item.failure = folder->second;
        continue;
      }
      const std::string name = LastComponent(item.destination);
      for (const std::string& there : listings[item.folder]) {
        if (UpperCased(there) != UpperCased(name)) continue;
        if (there == name) {
          item.replaces = true;
        } else {
          // A disk that ignores case would replace that file; one that does
          // not would put the text beside it, and the next copy of the tree
          // to such a disk would lose one of them.
          item.failure = Failure{code::kFileAlreadyExists, Here(), Below(FolderOf(item.destinationShown), there)};
        }
      }
    }
  }

  void Convert(Item& item) {
    if (!item.program || item.failure) return;
    std::optional<Handle> replacement;
    try {
      if (item.replaces) {
        // The file listed there cannot be read: it may be a program.
        if (const std::optional<Refusal> unread =
                KeepProgram(platform_, item.destinationShown, item.destination,
                            [this](Handle found, const std::optional<FileIdentity>& identity) {
                              const auto source = identity ? sources_.find(Key(*identity)) : sources_.end();
                              if (source == sources_.end()) return;
                              platform_.Close(found);
                              RaiseError(code::kFileAlreadyOpen, source->second->file.shown);
                            })) {
          RaiseRefusal(platform_, *unread, OpenCode(Role::kDestination, *unread, false), item.destinationShown, false);
        }
      }
      TextSource source(platform_, item.file.path, SpellingOf(item.file), item.file.shown);
      const std::optional<EditorText> text = source.ReadHeader();
      // Changed since it was recognised: no longer a program.
      if (!text) RaiseError(code::kNotProgram, item.file.shown);
      const Outcome<Handle> made = platform_.CreateReplacement(item.destination);
      if (!made.ok()) {
        RaiseRefusal(platform_, made.refusal(), CreationCode(Role::kDestination, made.refusal()),
                     item.destinationShown, false);
      }
      replacement = made.value();
      const auto write = [this, &item, handle = *replacement](std::string_view bytes) {
        const Outcome<std::size_t> written = platform_.Write(handle, bytes.data(), bytes.size());
        if (!written.ok()) {
          RaiseRefusal(platform_, written.refusal(), TransferCode(written.refusal(), false), item.destinationShown,
                       false);
        }
        if (written.value() < bytes.size()) RaiseError(code::kDiskFull, item.destinationShown);
      };
      ParagraphStream stream(settings_.form, write);
      source.ConvertTo(stream, *text);
      source.Close();
      const Status committed = platform_.CommitReplacement(*replacement);
      replacement.reset();
      if (!committed.ok()) {
        RaiseRefusal(platform_, committed.refusal(), TransferCode(committed.refusal(), false), item.destinationShown,
                     false);
      }
      if (stream.LeftOut() > 0) item.warning = LeftOutText(std::to_string(stream.LeftOut()), item.file.shown);
    } catch (const Failure& failure) {
      if (replacement) platform_.DiscardReplacement(*replacement);
      item.failure = failure;
    }
  }

  // What the run shows of one file, in the run's order.
  void Tell(const Item& item, Progress& progress) {
    if (item.failure) {
      ++failed_;
      if (status_ == 0) status_ = item.failure->code;
      progress.Line([&] { WriteFailureLine(platform_, *item.failure); });
    } else if (item.program) {
      ++converted_;
      if (settings_.verbose) {
        progress.Line([&] { WriteErrorLine(platform_, item.file.shown + " -> " + item.destinationShown); });
      }
      if (!item.warning.empty()) progress.Line([&] { WriteErrorLine(platform_, item.warning); });
    } else {
      ++skipped_;
      if (settings_.verbose && item.file.kind == EntryKind::kLinkToFolder) {
        progress.Line([&] { WriteErrorLine(platform_, "Link to a folder, not walked - " + item.file.shown); });
      }
    }
    progress.Done(item.file.shown);
  }

  Platform& platform_;
  const BackupSettings& settings_;
  std::string targetPath_;
  std::vector<Item> items_;
  // Every program of the run by its identity: none of them is replaced.
  std::map<std::pair<std::uint64_t, std::uint64_t>, const Item*> sources_;
  std::size_t converted_ = 0;
  std::size_t skipped_ = 0;
  std::size_t failed_ = 0;
  int status_ = 0;
};

}  // namespace

int RunBackup(Platform& platform, const BackupSettings& settings) { return Backup(platform, settings).Run(); }

}  // namespace gleantxt
