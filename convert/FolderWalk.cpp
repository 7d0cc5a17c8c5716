/*
 * Turns the names given to a run into one flat list of found files, walking folders depth first.
 * Each name is normalised and its kind asked for; a folder is then listed recursively, while
 * anything else becomes a single entry. Three spellings travel down together: the path to open,
 * the form messages show, and the part below the named folder, from which the target is made. A
 * Failure from normalising, or a refusal by the platform, becomes an entry in the list, so the
 * walk goes on with the next name.
 */
#include "convert/FolderWalk.h"

#include <algorithm>

#include "convert/NormalisePath.h"
#include "convert/RefusalCodes.h"
#include "convert/TextNames.h"

namespace gleantxt {

namespace {

Failure Unreached(const Refusal& refusal, std::string_view shown) {
  const ErrorCode code = refusal.hardware == HardwareFailure::kNone ? OpenCode(Role::kSource, refusal, false)
                                                                    : HardwareCode(refusal.hardware, false);
  return Failure{code, Here(), std::string(shown)};
}

// A separator is added only where one is needed: "a" and "b" give "a/b", "/" and "b" give "/b",
// and an empty folder gives "b".
std::string Below(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

class Walk {
 public:
  Walk(Platform& platform, std::vector<FoundFile>& found) : platform_(platform), found_(found) {}

  void Named(const std::string& typed) {
    FoundFile file{{}, typed, {}, true, EntryKind::kFile, std::nullopt};
    try {
      file.path = NormalisePath(typed, platform_).path.typed;
    } catch (const Failure& failure) {
      file.failure = Failure{failure.code, failure.where, typed};
      found_.push_back(std::move(file));
      return;
    }
    const Outcome<EntryKind> kind = platform_.KindOf(file.path);
    if (!kind.ok()) {
      file.failure = Unreached(kind.refusal(), typed);
      found_.push_back(std::move(file));
      return;
    }
    if (kind.value() == EntryKind::kFolder || kind.value() == EntryKind::kLinkToFolder) {
      // Spelt as on disk, so that the paths below it are the listings' own.
      Folder(platform_.SpelledPath(file.path), typed, "");
      return;
    }
    // The file's own name, as typed: the part after the last separator.
    const std::size_t separator = typed.find_last_of("/\\");
    file.target = TextName(separator == std::string::npos ? std::string_view(typed)
                                                          : std::string_view(typed).substr(separator + 1));
    file.kind = kind.value();
    found_.push_back(std::move(file));
  }

 private:
  void Folder(const std::string& path, const std::string& shown, const std::string& below) {
    Outcome<std::vector<FolderEntry>> listed = platform_.ListFolder(path);
    if (!listed.ok()) {
      // Only the folder given by name has an empty below, so a subfolder that cannot be listed is
      // entered as not named.
      found_.push_back(FoundFile{path, shown, {}, below.empty(), EntryKind::kFolder, Unreached(listed.refusal(), shown)});
      return;
    }
    std::vector<FolderEntry> entries = listed.value();
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
      FoundFile file{Below(path, entry.name), Below(shown, entry.name), {}, false, entry.kind, std::nullopt};
      const std::string belowName = below.empty() ? entry.name : below + "/" + entry.name;
      // Only a real folder is entered. A link to a folder found here is listed without a target,
      // so a link to a parent cannot make the recursion endless.
      if (entry.kind == EntryKind::kFolder) {
        Folder(file.path, file.shown, belowName);
        continue;
      }
      // For "in/a/b" under the named folder "in", the target is made from "a/b", which keeps the
      // subfolder.
      if (entry.kind == EntryKind::kFile) file.target = TextName(belowName);
      found_.push_back(std::move(file));
    }
  }

  Platform& platform_;
  std::vector<FoundFile>& found_;
};

}  // namespace

std::vector<FoundFile> FindFiles(Platform& platform, std::span<const std::string> names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  // The result follows the sorted names, not the order given; a name given twice is walked twice.
  std::stable_sort(sorted.begin(), sorted.end());
  std::vector<FoundFile> found;
  Walk walk(platform, found);
  for (const std::string& typed : sorted) walk.Named(typed);
  return found;
}

}  // namespace gleantxt
