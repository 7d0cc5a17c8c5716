// NormalisePath on any name, under a few current directories and the name
// rules of POSIX or of Windows, against a model written for clarity: the
// current directory's components (never split again, whatever they hold),
// then each typed component with '.' and '..' resolved and nothing cut. It
// fails only with 64 or 68 and exactly when the model does; the typed form
// equals the upper-case one but for a to z; and a second normalisation of a
// path changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/NormalisePath.h"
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

struct Model {
  gleantxt::ErrorCode code = 0;
  std::string hostPath;
  bool wildcard = false;
};

std::vector<std::string> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

Model Refused(gleantxt::ErrorCode code) {
  Model model;
  model.code = code;
  return model;
}

Model Expect(std::string_view name, const std::string& directory, std::string_view refused) {
  Model model;
  char drive = 'C';
  if (name.size() >= 2 && name[1] == ':') {
    drive = Upper(name[0]);
    name.remove_prefix(2);
  }
  std::vector<std::string> stack;
  if (name.empty() || (name[0] != '\\' && name[0] != '/')) {
    if (drive != 'C') return Refused(68);
    if (!directory.empty()) stack = Split(directory, "/");
  }
  const std::vector<std::string> typed = Split(name, "\\/");
  for (const std::string& component : typed) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (stack.empty()) return Refused(64);
      stack.pop_back();
      continue;
    }
    for (char c : component) {
      if (static_cast<unsigned char>(c) < 0x20 || refused.find(c) != std::string_view::npos) return Refused(64);
    }
    stack.push_back(component);
  }
  const std::string& last = typed.back();
  const bool endsAsFolder = last.empty() || last == "." || last == "..";
  model.hostPath = std::string(1, drive) + ":/";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) model.hostPath += '/';
    model.hostPath += stack[i];
  }
  if (!stack.empty() && endsAsFolder) model.hostPath += '/';
  model.wildcard = !endsAsFolder && last.find_first_of("*?") != std::string::npos;
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::string kDirectories[] = {
      "", "WORK", "Work/Mixed", "tmp/x\\y", "tmp/a*b/c|d:e", "a/.../..b/.c",
      "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/IIIIIIII/JJJJJJJJ/KKKKKKKK/LLLL",
      std::string(300, 'L') + "/" + std::string(40, 'm')};
  constexpr std::size_t kChoices = sizeof kDirectories / sizeof kDirectories[0];
  gleantxt::FakePlatform fake;
  const std::string& directory = kDirectories[data[0] % kChoices];
  fake.currentDirectory = directory;
  // The high bit: the bytes Windows refuses in a name.
  if ((data[0] & 0x80U) != 0) fake.refusedNameBytes = "\"<>|:";
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  const Model expected = Expect(name, directory, fake.refusedNameBytes);
  gleantxt::NormalisedPath result;
  try {
    result = gleantxt::NormalisePath(name, fake);
  } catch (const gleantxt::Failure& failure) {
    if (failure.code != 64 && failure.code != 68) Fail("failure other than 64 or 68", name, "");
    if (failure.code != expected.code) Fail("refused otherwise than the model", name, std::to_string(failure.code));
    return 0;
  }
  if (expected.code != 0) Fail("accepted what the model refuses", name, result.path.typed);
  if (result.path.typed != expected.hostPath) Fail("path differs from the model", name, result.path.typed);
  if (result.wildcard != expected.wildcard) Fail("wildcard mark differs from the model", name, result.path.typed);
  const std::string& path = result.path.upper;
  if (result.path.typed.size() != path.size()) Fail("typed form of another length", name, result.path.typed);
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (Upper(result.path.typed[i]) != path[i]) Fail("typed form differs beyond case", name, result.path.typed);
  }

  // A path of the host's own names reads back as itself, unless the current
  // directory holds what a typed name may not.
  for (char c : directory) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || fake.refusedNameBytes.find(c) != std::string::npos) {
      return 0;
    }
  }
  gleantxt::NormalisedPath again;
  try {
    again = gleantxt::NormalisePath(result.path.typed, fake);
  } catch (const gleantxt::Failure&) {
    Fail("a normalised path is refused", name, result.path.typed);
  }
  if (again.path.typed != result.path.typed || again.wildcard != result.wildcard) {
    Fail("second normalisation changed it", name, again.path.typed);
  }
  return 0;
}
