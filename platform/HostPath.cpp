#include "platform/HostPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace gleantxt {

namespace {

char UpperCase(char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// The entry of the directory that the name denotes, or nothing.
std::optional<std::string> Resolve(const std::string& directory, std::string_view name) {
  const std::string exact = Join(directory, name);
  if (Exists(exact)) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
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

std::optional<HostPath> MapDosPath(std::string_view dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':' || UpperCase(dosPath[0]) != 'C') return std::nullopt;
  dosPath.remove_prefix(2);

  HostPath result{"/", true};
  while (!dosPath.empty()) {
    const std::size_t separator = dosPath.find_first_of("\\/");
    const std::string_view name = dosPath.substr(0, separator);
    dosPath.remove_prefix(separator == std::string_view::npos ? dosPath.size() : separator + 1);
    if (name.empty()) continue;
    const bool last = dosPath.find_first_not_of("\\/") == std::string_view::npos;
    if (!result.directoryExists) {
      result.path = Join(result.path, name);
      continue;
    }
    if (const std::optional<std::string> found = Resolve(result.path, name)) {
      result.path = *found;
      continue;
    }
    // A missing last component keeps the case it was typed in, for creation.
    result.path = Join(result.path, name);
    if (!last) result.directoryExists = false;
  }
  return result;
}

}  // namespace gleantxt
