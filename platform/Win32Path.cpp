#include "platform/Win32Path.h"

#include <algorithm>

#include "text/AsciiCase.h"
#include "platform/WindowsText.h"

namespace gleantxt {

std::string SpellDirectory(char drive, std::wstring_view directory, UINT codePage, UnspeltDirectories& unspelt) {
  std::wstring wide(directory);
  while (!wide.empty() && wide.back() == L'\\') wide.pop_back();
  // No Windows name holds either separator, so '/' between the components
  // loses nothing. Replaced before the conversion: in a code page of two-byte
  // characters a second byte may be 0x5C.
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  std::string spelt = FromWide(wide, codePage, kUnspelt);
  if (spelt.find(kUnspelt) == std::string::npos) {
    unspelt.erase(UpperCase(drive));
    return spelt;
  }
  std::vector<std::wstring>& components = unspelt[UpperCase(drive)];
  components.clear();
  for (std::size_t start = 0; start <= wide.size();) {
    const std::size_t end = std::min(wide.find(L'/', start), wide.size());
    components.push_back(wide.substr(start, end - start));
    start = end + 1;
  }
  return spelt;
}

std::wstring Win32PathOf(std::string_view path, UINT codePage, const UnspeltDirectories& unspelt) {
  std::wstring name;
  const auto directory = path.size() > 3 && path.find(kUnspelt) != std::string_view::npos
                             ? unspelt.find(UpperCase(path[0]))
                             : unspelt.end();
  if (directory == unspelt.end()) {
    name = ToWide(path, codePage);
  } else {
    // Only the current directory's own components can hold the stand-in,
    // and only at their own places: a '..' takes components off its end.
    name = ToWide(path.substr(0, 3), codePage);
    std::string_view rest = path.substr(3);
    for (std::size_t index = 0; !rest.empty(); ++index) {
      const std::size_t end = std::min(rest.find('/'), rest.size());
      const std::string_view component = rest.substr(0, end);
      const bool ofTheDirectory =
          component.find(kUnspelt) != std::string_view::npos && index < directory->second.size();
      name += ofTheDirectory ? directory->second[index] : ToWide(component, codePage);
      if (end < rest.size()) name += L'/';
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  // The \\?\ form takes the path as it stands, with backslashes alone
  // between the components; the path is already free of '.' and '..'.
  std::replace(name.begin(), name.end(), L'/', L'\\');
  constexpr std::size_t kRoomForAShortName = 12;
  return name.size() + kRoomForAShortName >= MAX_PATH ? LongForm(std::move(name)) : name;
}

std::wstring LongForm(std::wstring name) {
  if (name.size() > 2 && name[1] == L':') name.insert(0, L"\\\\?\\");
  return name;
}

}  // namespace gleantxt
