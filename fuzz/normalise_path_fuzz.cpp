// NormalisePath on any name, under a few current directories: it fails only
// with 64 or 68, and what it gives is a path DOS could open: at most 129
// bytes, every component 8.3 with no byte DOS refuses, no "." or ".."
// left, the typed form equal to the upper-case one but for a to z, and a
// second normalisation changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/NormalisePath.h"
#include "errors/Failure.h"
#include "support/FakePlatform.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void Fail(const char* what, std::string_view name, std::string_view result) {
  std::fprintf(stderr, "%s\nname:", what);
  for (unsigned char c : name) std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\nresult: %.*s\n", static_cast<int>(result.size()), result.data());
  std::abort();
}

bool Refused(char c) {
  const auto value = static_cast<unsigned char>(c);
  return value < 0x20 || std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

void CheckComponents(std::string_view name, std::string_view path) {
  // Byte 0 is the drive, byte 1 its colon; components follow.
  std::size_t start = 2;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "." || component == "..") Fail("dot component left", name, path);
    const std::size_t dot = component.find('.');
    const std::size_t stem = dot == std::string_view::npos ? component.size() : dot;
    if (stem > 8) Fail("name part longer than 8", name, path);
    if (dot != std::string_view::npos) {
      if (dot == 0) Fail("component begins with a dot", name, path);
      const std::string_view extension = component.substr(dot + 1);
      if (extension.size() > 3 || extension.find('.') != std::string_view::npos) {
        Fail("bad extension", name, path);
      }
    }
    for (char c : component) {
      if (Refused(c)) Fail("refused byte in path", name, path);
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::string kDirectories[] = {
      "", "WORK", "Work\\Mixed", "ABCDEFGH\\IJKLMNOP.QRS\\TUVWXYZA",
      // Long enough that a short name still fits and a longer one does not.
      "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII\\JJJJJJJJ\\KKKKKKKK\\LLLL",
      "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII\\JJJJJJJJ\\KKKKKKKK\\LLLLLLLL\\MMMMMM"};
  constexpr std::size_t kChoices = sizeof kDirectories / sizeof kDirectories[0];
  gleantxt::FakePlatform fake;
  fake.currentDirectory = kDirectories[data[0] % kChoices];
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  gleantxt::NormalisedPath result;
  try {
    result = gleantxt::NormalisePath(name, fake);
  } catch (const gleantxt::Failure& failure) {
    if (failure.code != 64 && failure.code != 68) Fail("failure other than 64 or 68", name, "");
    return 0;
  }
  const std::string& path = result.path;
  if (path.size() > gleantxt::kLongestPath) Fail("path past 129 bytes", name, path);
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) {
    Fail("not a full path", name, path);
  }
  if (result.hostPath.size() != path.size()) Fail("typed form of another length", name, result.hostPath);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (Upper(result.hostPath[i]) != path[i]) Fail("typed form differs beyond case", name, result.hostPath);
    if (path[i] >= 'a' && path[i] <= 'z') Fail("lower case in the path", name, path);
  }
  CheckComponents(name, path);

  gleantxt::NormalisedPath again;
  try {
    again = gleantxt::NormalisePath(path, fake);
  } catch (const gleantxt::Failure&) {
    Fail("a normalised path is refused", name, path);
  }
  if (again.path != path || again.wildcard != result.wildcard) Fail("second normalisation changed it", name, again.path);
  return 0;
}
