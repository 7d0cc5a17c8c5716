#include "files/FolderWalk.h"

#include <algorithm>

#include "files/NormalisePath.h"
#include "files/RefusalCodes.h"
#include "format/TextNames.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

Failure Unreached(const Refusal& refusal, std::string_view shown) {
  const ErrorCode code = refusal.hardware == HardwareFailure::kNone ? OpenCode(Role::kSource, refusal, false)
                                                                    : HardwareCode(refusal.hardware, false);
  return Failure{code, Here(), std::string(shown)};
}

std::string Below(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

bool IsSeparator(char byte) { return byte == '/' || byte == '\\'; }

// "Music/" and "Music/." name a folder, whatever stands there: of a file the
// kernel and cp say "Not a directory".
bool AsksForAFolder(std::string_view typed) {
  if (typed.empty()) return false;
  if (IsSeparator(typed.back())) return true;
  return typed.size() >= 2 && typed.back() == '.' && IsSeparator(typed[typed.size() - 2]);
}

// The path without what asks for a folder at its end; empty for a root,
// which is a folder whatever the host says.
std::string WithoutFolderEnd(std::string path) {
  while (AsksForAFolder(path)) path.pop_back();
  if (!path.empty() && path.back() == ':') return {};
  return path;
}

}  // namespace

void RefuseFileNamedAsAFolder(Platform& platform, const std::string& typed) {
  // Each part of the name that must be a folder: the name itself where it
  // asks for one, and what stands before each "..": a host that takes it on
  // the name takes away whatever it follows, and one that takes it in the
  // file system says of a file no more than that the path is not there.
  std::vector<std::string> parts;
  if (AsksForAFolder(typed)) parts.push_back(typed);
  for (std::size_t start = 0; start < typed.size();) {
    const std::size_t end = std::min(typed.find_first_of("/\\", start), typed.size());
    if (start > 0 && std::string_view(typed).substr(start, end - start) == "..") parts.push_back(typed.substr(0, start));
    start = end + 1;
  }
  for (const std::string& part : parts) {
    std::string path;
    try {
      path = WithoutFolderEnd(NormalisePath(part, platform, Parent::kAsTheHostTakesIt).path.typed);
    } catch (const Failure& failure) {
      RaiseError(failure.code, typed, failure.where);
    }
    if (path.empty()) continue;
    // Asked of the part itself: one host says what a file under it would
    // be, another that no such path is there. One that is not there at all
    // is left to the opening of the whole name to tell.
    const Outcome<EntryKind> kind = platform.KindOf(path);
    if (kind.ok() && kind.value() != EntryKind::kFolder && kind.value() != EntryKind::kLinkToFolder) {
      RaiseError(code::kNotAFolder, typed);
    }
  }
}

FileWalk::FileWalk(Platform& platform, std::span<const std::string> names, TargetNaming naming,
                   std::string excluded)
    : platform_(platform), naming_(naming), names_(names.begin(), names.end()), excluded_(std::move(excluded)) {
  std::stable_sort(names_.begin(), names_.end());
}

std::string KeptFolderName(std::string_view typed) {
  // A drive's letter and colon name no folder of their own.
  if (typed.size() >= 2 && typed[1] == ':' && UpperCase(typed[0]) >= 'A' && UpperCase(typed[0]) <= 'Z') {
    typed.remove_prefix(2);
  }
  while (!typed.empty() && (typed.back() == '/' || typed.back() == '\\')) typed.remove_suffix(1);
  const std::size_t separator = typed.find_last_of("/\\");
  const std::string_view last = separator == std::string_view::npos ? typed : typed.substr(separator + 1);
  if (last == "." || last == "..") return {};
  return std::string(last);
}

std::string FileWalk::TargetOf(std::string_view name, bool named) const {
  return naming_ == TargetNaming::kText ? TextName(name) : ProgramTargetName(name, named);
}

std::optional<FoundFile> FileWalk::Named(const std::string& typed) {
  FoundFile file{{}, typed, {}, true, EntryKind::kFile, std::nullopt};
  try {
    file.path = NormalisePath(typed, platform_, Parent::kAsTheHostTakesIt).path.typed;
    RefuseFileNamedAsAFolder(platform_, typed);
  } catch (const Failure& failure) {
    file.failure = Failure{failure.code, failure.where, typed};
    return file;
  }
  const Outcome<EntryKind> kind = platform_.KindOf(file.path);
  if (!kind.ok()) {
    file.failure = Unreached(kind.refusal(), typed);
    return file;
  }
  // Spelt as on disk, so that the paths below it are the listings' own and
  // two spellings of one source are told as one.
  std::string spelled = platform_.SpelledPath(file.path);
  // "psion/" is psion: a separator at the end names no other folder.
  while (spelled.size() > 3 && spelled.back() == '/') spelled.pop_back();
  if (!namedPaths_.insert(spelled).second) return std::nullopt;
  if (kind.value() == EntryKind::kFolder || kind.value() == EntryKind::kLinkToFolder) {
    if (spelled == excluded_) return std::nullopt;
    return Enter(spelled, typed, KeptFolderName(typed), true);
  }
  // The file's own name, as typed: the part after the last separator.
  const std::size_t separator = typed.find_last_of("/\\");
  file.target = TargetOf(separator == std::string::npos ? std::string_view(typed)
                                                        : std::string_view(typed).substr(separator + 1), true);
  file.kind = kind.value();
  return file;
}

std::optional<FoundFile> FileWalk::Enter(const std::string& path, const std::string& shown, const std::string& below,
                                         bool named) {
  std::vector<FolderEntry> entries;
  if (const auto listedAhead = ahead_.find(path); listedAhead != ahead_.end()) {
    entries = std::move(listedAhead->second);
    ahead_.erase(listedAhead);
  } else {
    Outcome<std::vector<FolderEntry>> listed = platform_.ListFolder(path);
    if (!listed.ok()) {
      failed_ = Entering{path, shown, below, named};
      return FoundFile{path, shown, {}, named, EntryKind::kFolder, Unreached(listed.refusal(), shown)};
    }
    entries = listed.value();
  }
  Frame frame{path, shown, below, named, std::move(entries), 0};
  std::sort(frame.entries.begin(), frame.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  frames_.push_back(std::move(frame));
  return std::nullopt;
}

std::optional<FoundFile> FileWalk::Next() {
  failed_.reset();
  if (again_) {
    const Entering folder = std::move(*again_);
    again_.reset();
    if (std::optional<FoundFile> failed = Enter(folder.path, folder.shown, folder.below, folder.named)) return failed;
  }
  for (;;) {
    if (frames_.empty()) {
      if (nextName_ == names_.size()) return std::nullopt;
      if (std::optional<FoundFile> file = Named(names_[nextName_++])) return file;
      continue;
    }
    Frame& frame = frames_.back();
    if (frame.at == frame.entries.size()) {
      std::optional<FoundFile> end;
      if (frame.named) end = FoundFile{frame.path, frame.shown, {}, true, EntryKind::kFolder, std::nullopt, true};
      frames_.pop_back();
      if (end) return end;
      continue;
    }
    const FolderEntry& entry = frame.entries[frame.at++];
    std::string path = Below(frame.path, entry.name);
    std::string shown = Below(frame.shown, entry.name);
    std::string below = frame.below.empty() ? entry.name : frame.below + "/" + entry.name;
    if (entry.kind == EntryKind::kFolder) {
      if (path == excluded_) continue;
      // The frame may move as the stack grows: nothing of it is used after.
      if (std::optional<FoundFile> failed = Enter(path, shown, below, false)) return failed;
      continue;
    }
    const EntryKind kind = entry.kind;
    FoundFile file{std::move(path), std::move(shown), {}, false, kind, std::nullopt};
    file.link = entry.link;
    if (kind == EntryKind::kFile) file.target = TargetOf(below, false);
    return file;
  }
}

std::vector<std::string> FileWalk::NextFolders(std::size_t count) const {
  std::vector<std::string> folders;
  for (auto frame = frames_.rbegin(); frame != frames_.rend() && folders.size() < count; ++frame) {
    for (std::size_t at = frame->at; at < frame->entries.size() && folders.size() < count; ++at) {
      if (frame->entries[at].kind != EntryKind::kFolder) continue;
      std::string folder = Below(frame->path, frame->entries[at].name);
      if (folder != excluded_) folders.push_back(std::move(folder));
    }
  }
  return folders;
}

void FileWalk::Ahead(std::vector<std::pair<std::string, std::vector<FolderEntry>>> listings) {
  for (auto& [path, entries] : listings) ahead_[path] = std::move(entries);
}

std::vector<FoundFile> FindFiles(Platform& platform, std::span<const std::string> names, TargetNaming naming) {
  std::vector<FoundFile> found;
  FileWalk walk(platform, names, naming);
  while (std::optional<FoundFile> file = walk.Next()) found.push_back(std::move(*file));
  return found;
}

}  // namespace gleantxt
