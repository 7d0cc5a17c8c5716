#include "format/FileKinds.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace gleantxt {

namespace {

// The layouts of Psion's stores: a direct one (every sample program's) and
// a permanent one, which the applications that keep records use.
constexpr std::uint32_t kDirectStore = 0x10000037;
constexpr std::uint32_t kPermanentStore = 0x10000050;
// A document of an application, the kind every sample program has.
constexpr std::uint32_t kDocument = 0x1000006D;
// The translator's output: a module, and a whole application.
constexpr std::uint32_t kTranslatedModule = 0x10000073;
constexpr std::uint32_t kTranslatedApplication = 0x10000074;
constexpr std::uint32_t kProgramEditor = 0x10000085;

struct Application {
  std::uint32_t identifier;
  std::string_view name;
};

// Only the applications whose identifiers are beyond doubt; any other is
// "another application", unnamed.
constexpr std::array kApplications = {
    Application{0x1000007F, "Word"},
    Application{0x10000084, "Agenda"},
    Application{kProgramEditor, "Program"},
    Application{0x10000086, "Data"},
    Application{0x10000088, "Sheet"},
};

std::uint32_t Identifier(std::span<const char> start, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(start[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

bool IsPsionFile(std::span<const char> start) {
  if (start.size() < kKindSpan) return false;
  const std::uint32_t store = Identifier(start, 0);
  return store == kDirectStore || store == kPermanentStore;
}

std::string FileKindText(std::span<const char> start) {
  if (!IsPsionFile(start)) return "not a Psion file";
  const std::uint32_t kind = Identifier(start, 4);
  if (kind == kTranslatedModule || kind == kTranslatedApplication) return "translated program";
  if (kind != kDocument) return "Psion file of another kind";
  const std::uint32_t application = Identifier(start, 8);
  for (const Application& known : kApplications) {
    if (known.identifier != application) continue;
    // The editor's own identifiers, the rest of its header not the one read.
    if (application == kProgramEditor) return "Program editor file of another layout";
    return "Psion document of another application (" + std::string(known.name) + ")";
  }
  return "Psion document of another application";
}

}  // namespace gleantxt
