#include "files/NormalisePath.h"

#include <string_view>

#include "errors/Failure.h"
#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

bool IsSeparator(char byte) { return byte == '\\' || byte == '/'; }

// Checks one component as typed: control bytes and what the host cannot
// hold in a name are refused; whatever else it holds is a name byte.
void CheckComponent(std::string_view component, std::string_view hostRefuses, std::string_view subject) {
  for (char byte : component) {
    if (static_cast<unsigned char>(byte) < 0x20 || hostRefuses.find(byte) != std::string_view::npos) {
      RaiseError(code::kBadFileName, subject);
    }
  }
}

bool HasWildcard(std::string_view component) { return component.find_first_of("*?") != std::string_view::npos; }

}  // namespace

NormalisedPath NormalisePath(std::string_view name, Platform& platform, Parent parent) {
  NormalisedPath result;
  // The word of the command line that a refusal names: the name as typed,
  // in the upper case every word is shown in.
  const std::string subject = UpperCased(name);
  std::string& out = result.path.typed;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = UpperCase(name[0]);
    name.remove_prefix(2);
  } else {
    drive = platform.CurrentDrive();
  }
  out += drive;
  out += ":/";
  // The root's own '/' ends at byte 2; a '..' may not take it away.
  constexpr std::size_t kRootLength = 3;
  if (name.empty() || !IsSeparator(name[0])) {
    // Taken whole: a directory of the host may hold bytes that a typed name
    // may not, a '\' included, and it is never split again.
    const std::optional<std::string> directory = platform.CurrentDirectory(drive);
    if (!directory) RaiseError(code::kDeviceUnavailable, subject);
    if (!directory->empty()) {
      out += *directory;
      out += '/';
    }
  }

  const std::string_view hostRefuses = platform.RefusedNameBytes();
  const bool parentKept = parent == Parent::kAsTheHostTakesIt && platform.ParentInFileSystem();
  // Every directory in out is followed by its '/'; the last component only
  // when a separator was typed after it.
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("\\/");
    const std::string_view component = name.substr(0, end);
    const bool separatorFollows = end != std::string_view::npos;
    name.remove_prefix(separatorFollows ? end + 1 : name.size());
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // The kernel's, however far up it goes: at the root it stays there.
      if (parentKept) {
        out += "../";
        continue;
      }
      if (out.size() == kRootLength) RaiseError(code::kBadFileName, subject);
      out.erase(out.find_last_of('/', out.size() - 2) + 1);
      continue;
    }
    CheckComponent(component, hostRefuses, subject);
    out += component;
    if (separatorFollows) out += '/';
    // Only the last component's mark counts; a name ending in a separator
    // has none.
    result.wildcard = !separatorFollows && HasWildcard(component);
  }
  // Folding keeps every length, so the two forms stay in step byte for byte.
  result.path.upper = UpperCased(out);
  return result;
}

}  // namespace gleantxt
