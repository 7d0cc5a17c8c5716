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

// Whether DOS's rule may take away the component that path ends in, for
// the DOS form on a host that resolves a '..' in the file system: only where
// the kernel has no folder there to go up from, a missing name, a file, a
// device or a link that leads nowhere, each a '..' the kernel would refuse
// and DOS took away on the name. A folder, or a symbolic link to one, has
// its '..' resolved by the kernel, which goes up from where the link leads:
// taking the link away on the name would write beside it instead. Taking
// away a name that reaches no folder follows no link by hand, and keeps what
// the name gave under DOS. Where the host cannot tell (a folder it may not
// search), the kernel has the '..'; and a '..' the kernel keeps is never
// taken away again.
bool NoFolderForTheKernel(const std::string& path, Platform& platform) {
  const std::size_t cut = path.find_last_of('/', path.size() - 2);
  if (path.compare(cut + 1, std::string::npos, "../") == 0) return false;
  const Outcome<EntryKind> kind = platform.KindOf(std::string_view(path).substr(0, path.size() - 1));
  if (kind.ok()) return kind.value() != EntryKind::kFolder && kind.value() != EntryKind::kLinkToFolder;
  const DosError error = kind.refusal().error;
  return kind.refusal().hardware == HardwareFailure::kNone &&
         (error == DosError::kFileNotFound || error == DosError::kPathNotFound);
}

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
  const bool parentKept = parent != Parent::kOnTheName && platform.ParentInFileSystem();
  // Every directory in out is followed by its '/'; the last component only
  // when a separator was typed after it.
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("\\/");
    const std::string_view component = name.substr(0, end);
    const bool separatorFollows = end != std::string_view::npos;
    name.remove_prefix(separatorFollows ? end + 1 : name.size());
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Today's forms: the kernel's, however far up it goes: at the root it
      // stays there.
      if (parentKept && parent == Parent::kAsTheHostTakesIt) {
        out += "../";
        continue;
      }
      if (out.size() == kRootLength) RaiseError(code::kBadFileName, subject);
      if (parentKept && !NoFolderForTheKernel(out, platform)) {
        // DOS's refusal above the root stands where the kernel's folder is
        // the root, a '..' kept before this one taken as the kernel takes it.
        if (out.find("/../") != std::string::npos && platform.SpelledPath(out) == out.substr(0, kRootLength)) {
          RaiseError(code::kBadFileName, subject);
        }
        out += "../";
        continue;
      }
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
