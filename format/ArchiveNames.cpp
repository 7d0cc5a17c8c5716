#include "format/ArchiveNames.h"

#include <cstring>

#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

constexpr std::string_view kZipEnding = ".ZIP";

bool Separator(char byte) { return byte == '/' || byte == '\\'; }

// Windows drops a component's trailing dots and blanks, so that "..." and
// ". ." reach the parent as ".." does: none is a name a backup holds.
bool LeadsUp(std::string_view component) {
  return component.find_first_not_of(". ") == std::string_view::npos;
}

bool IsLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

}  // namespace

bool IsArchiveStart(std::span<const char> start) {
  if (start.size() < 4) return false;
  return std::memcmp(start.data(), "PK\x03\x04", 4) == 0 || std::memcmp(start.data(), "PK\x05\x06", 4) == 0;
}

std::string ArchiveFolderName(std::string_view fileName) {
  if (fileName.size() > kZipEnding.size() &&
      UpperCased(fileName.substr(fileName.size() - kZipEnding.size())) == kZipEnding) {
    fileName.remove_suffix(kZipEnding.size());
  }
  return std::string(fileName);
}

std::optional<std::string> EntryPathBelow(std::string_view name) {
  if (!name.empty() && Separator(name.front())) return std::nullopt;
  // "C:x" is relative to a drive's current folder on Windows, and so leads
  // out as surely as "C:\x".
  if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':') return std::nullopt;
  std::string below;
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = at;
    while (end < name.size() && !Separator(name[end])) ++end;
    const std::string_view component = name.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    if (LeadsUp(component)) return std::nullopt;
    if (!below.empty()) below += '/';
    below += component;
  }
  return below;
}

}  // namespace gleantxt
