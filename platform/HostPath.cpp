#include "platform/HostPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/PathAt.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

// lstat(2) for a path of any length.
bool StatusOf(const std::string& path, struct stat& status) {
  const PathAt at(path);
  return at.error() == 0 && fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Exists(const std::string& path) {
  struct stat status;
  return StatusOf(path, status);
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

bool IsLetter(char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

// Asking for each spelling by name costs a lookup; reading the directory
// costs every entry. With at most one spelling for this many bytes of
// directory, the lookups are the cheaper way.
constexpr std::size_t kDirectoryBytesPerSpelling = 256;

// The smallest spelling of the name that folds like it and exists, found by
// asking for each spelling in byte order: an upper-case letter sorts before
// its lower-case form, so counting up with 0 for upper case at each letter,
// the first letter the highest digit, goes through them in order. An empty
// answer when none exists; no answer when there are too many spellings for
// the directory's size, and the directory has to be read.
std::optional<std::optional<std::string>> ResolveBySpelling(const std::string& directory, std::string_view name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  struct stat status;
  if (letters.size() >= 16 || !StatusOf(directory, status)) return std::nullopt;
  const std::size_t spellings = std::size_t{1} << letters.size();
  if (spellings * kDirectoryBytesPerSpelling > static_cast<std::size_t>(status.st_size)) return std::nullopt;
  std::string spelling(name);
  for (std::size_t count = 0; count < spellings; ++count) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      const bool lower = ((count >> (letters.size() - 1 - i)) & 1U) != 0;
      const char upper = UpperCase(name[letters[i]]);
      spelling[letters[i]] = lower ? LowerCase(upper) : upper;
    }
    std::string path = Join(directory, spelling);
    if (Exists(path)) return std::optional<std::string>(std::move(path));
  }
  return std::optional<std::string>();
}

// The entry of the directory that the name denotes, or nothing.
std::optional<std::string> Resolve(const std::string& directory, std::string_view name) {
  const std::string exact = Join(directory, name);
  if (Exists(exact)) return exact;
  // In a large directory a name with few letters is looked up by spelling.
  if (std::optional<std::optional<std::string>> spelt = ResolveBySpelling(directory, name)) return *spelt;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(OpenFolderAt(directory), closedir);
  if (!listing) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view candidate = entry->d_name;
    if (SameFolded(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  if (!best) return std::nullopt;
  return Join(directory, *best);
}

}  // namespace

std::optional<std::string> WalkedPaths::Find(const Paths& paths, std::string_view dosPath) {
  const std::shared_lock<std::shared_mutex> guard(lock_);
  const auto found = paths.find(dosPath);
  if (found == paths.end()) return std::nullopt;
  return found->second;
}

void WalkedPaths::Keep(Paths& paths, std::string_view dosPath, const std::string& host) {
  const std::lock_guard<std::shared_mutex> guard(lock_);
  paths.emplace(std::string(dosPath), host);
}

namespace {

// Where the last component of a platform path begins ("C:/DIR/" before it).
std::size_t LastStart(std::string_view dosPath) {
  const std::size_t lastEnd = dosPath.find_last_not_of('/');
  return lastEnd < 2 ? std::string_view::npos : dosPath.rfind('/', lastEnd) + 1;
}

}  // namespace

std::optional<HostPath> MapAsTyped(std::string_view dosPath, Spelling spelling, WalkedPaths& walked, bool* fromWalk) {
  *fromWalk = false;
  if (spelling == Spelling::kAnyCase) return std::nullopt;
  if (dosPath.size() < 4 || dosPath[1] != ':' || UpperCase(dosPath[0]) != 'C' || dosPath[2] != '/') return std::nullopt;
  if (dosPath.back() == '/' || dosPath.find("//") != std::string_view::npos) return std::nullopt;
  const std::size_t lastStart = LastStart(dosPath);
  if (lastStart == std::string_view::npos) return std::nullopt;
  // Listed names are taken as written, folders and all, as the walk takes
  // them.
  if (spelling == Spelling::kExact) {
    if (std::optional<std::string> folder = walked.FindFolder(dosPath.substr(0, lastStart))) {
      *fromWalk = true;
      return HostPath{Join(*folder, dosPath.substr(lastStart)), true};
    }
  }
  return HostPath{std::string(dosPath.substr(2)), true};
}

void KeepTypedFolder(std::string_view dosPath, const std::string& hostPath, WalkedPaths& walked) {
  const std::size_t lastStart = LastStart(dosPath);
  const std::size_t cut = hostPath.find_last_of('/');
  if (lastStart == std::string_view::npos || cut == std::string::npos) return;
  walked.KeepFolder(dosPath.substr(0, lastStart), cut == 0 ? std::string("/") : hostPath.substr(0, cut));
}

std::optional<HostPath> MapDosPath(std::string_view dosPath, Spelling spelling, WalkedPaths* walked) {
  if (dosPath.size() < 2 || dosPath[1] != ':' || UpperCase(dosPath[0]) != 'C') return std::nullopt;
  const std::string_view whole = dosPath;
  // The folder of the last component: everything before it.
  const std::size_t lastEnd = whole.find_last_not_of('/');
  const std::size_t lastStart = lastEnd < 2 ? std::string_view::npos : whole.rfind('/', lastEnd) + 1;
  const std::string_view folder = whole.substr(0, lastStart == std::string_view::npos ? 0 : lastStart);
  dosPath.remove_prefix(2);

  const bool nameKept = walked != nullptr && spelling == Spelling::kAnyCase;
  if (nameKept) {
    if (std::optional<std::string> found = walked->FindName(whole)) return HostPath{std::move(*found), true};
  }
  HostPath result{"/", true};
  // A path of listed names is taken as written, folders and all: there is
  // nothing to look up, nor to keep.
  bool keep = walked != nullptr && !folder.empty() && spelling != Spelling::kListed;
  if (keep) {
    if (std::optional<std::string> found = walked->FindFolder(folder)) {
      result.path = std::move(*found);
      dosPath = whole.substr(lastStart);
      keep = false;
    }
  }
  while (!dosPath.empty()) {
    const std::size_t separator = dosPath.find('/');
    const std::string_view name = dosPath.substr(0, separator);
    dosPath.remove_prefix(separator == std::string_view::npos ? dosPath.size() : separator + 1);
    if (name.empty()) continue;
    const bool last = dosPath.find_first_not_of('/') == std::string_view::npos;
    if (last && keep && result.directoryExists) walked->KeepFolder(folder, result.path);
    if (!result.directoryExists) {
      result.path = Join(result.path, name);
      continue;
    }
    if (spelling == Spelling::kListed || (last && spelling == Spelling::kExact)) {
      result.path = Join(result.path, name);
      continue;
    }
    if (const std::optional<std::string> found = Resolve(result.path, name)) {
      result.path = *found;
      if (last && nameKept) walked->KeepName(whole, result.path);
      continue;
    }
    // A missing last component keeps the case it was typed in, for creation.
    result.path = Join(result.path, name);
    if (!last) result.directoryExists = false;
  }
  return result;
}

}  // namespace gleantxt
