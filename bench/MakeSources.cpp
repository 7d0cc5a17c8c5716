// Writes benchmark sources in the layout gleantxt reads: a 42-byte header
// whose first 0x00 is its fourth byte, then OPL program text, one statement
// per paragraph ended by 0x06, and the 0x01 that ends the text.
//
//   make_sources FILE BYTES            one source of about BYTES bytes
//   make_sources --line N FILE BYTES   the same with every paragraph N bytes
//                                      long (its 0x06 not counted)
//   make_sources DIR COUNT BYTES       COUNT sources P0001.OPL... in DIR
//   make_sources --programs DIR FOLDERS COUNT BYTES
//                                      COUNT Program editor files (its
//                                      header, no extension) in FOLDERS
//                                      folders F000... of DIR, as a backup
//                                      holds them

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A fixed generator, so every run measures the same bytes.
struct Random {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

const char* const kNames[] = {"count%", "total&", "name$", "i%", "j%", "x", "y", "rate", "buf$", "handle%"};
const char* const kProcs[] = {"main", "setup", "draw", "save", "load", "menu", "report", "tidy"};

std::string Statement(Random& random) {
  const std::string a = kNames[random.Below(10)];
  const std::string b = kNames[random.Below(10)];
  const std::string n = std::to_string(random.Below(1000));
  switch (random.Below(17)) {
    case 0: return "PROC " + std::string(kProcs[random.Below(8)]) + ":";
    case 1: return "ENDP";
    case 2: return "\tLOCAL " + a + "," + b + "(" + n + ")";
    case 3: return "\tGLOBAL " + a;
    case 4: return "\tPRINT \"Value of " + a + " is\"," + a;
    case 5: return "\tIF " + a + ">" + n;
    case 6: return "\tENDIF";
    case 7: return "\tWHILE " + a + "<" + n;
    case 8: return "\t\t" + a + "=" + a + "+" + b + "*" + n;
    case 9: return "\tENDWH";
    case 10: return "\tgIPRINT \"Saved \"+" + a + ",1";
    case 11: return "\tREM " + std::string(20 + random.Below(40), '-');
    case 12: return "";
    case 13: return "\tdINIT \"" + std::string(kProcs[random.Below(8)]) + "\" :dTEXT \"\",\"" + n + "\"";
    case 14: return "\t" + std::string(kProcs[random.Below(8)]) + ":(" + a + "," + n + ")";
    // Windows-1252 outside ASCII, as the Psion stores it: a pound sign, an
    // e acute, curly quotation marks.
    case 15: return "\tPRINT \"Total \xA3\";" + a + ",\"caf\xE9 \x93ok\x94\"";
    default: return "\tRETURN " + a;
  }
}

// Statements run together and cut to exactly the length asked for.
std::string Line(Random& random, std::size_t length) {
  std::string line;
  while (line.size() < length) line += Statement(random) + ' ';
  line.resize(length);
  return line;
}

// line: the length of every paragraph, or 0 for statements as they come.
bool Write(const std::string& path, std::size_t bytes, std::uint64_t seed, std::size_t line = 0) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // The first 0x00 at position 4: the 38 bytes and 4 more are skipped.
  std::string out(42, 'H');
  out[3] = '\0';
  std::size_t flushed = 0;
  bool ok = true;
  Random random{seed};
  while (flushed + out.size() + 8 < bytes) {
    out += line > 0 ? Line(random, line) : Statement(random);
    out += '\x06';
    if (out.size() >= (1U << 20)) {
      ok = ok && std::fwrite(out.data(), 1, out.size(), file) == out.size();
      flushed += out.size();
      out.clear();
    }
  }
  out += "\x01\x06\x06\x06";
  ok = ok && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

// A Program editor file: the editor's fixed header, the text's length in its
// four-byte form, the statements, the 0x01 that ends the text and a few bytes
// standing for the layout records.
bool WriteProgram(const std::string& path, std::size_t bytes, std::uint64_t seed) {
  Random random{seed};
  std::string text;
  while (text.size() + 60 < bytes) text += Statement(random) + '\x06';
  std::string out("\x37\x00\x00\x10\x6D\x00\x00\x10\x85\x00\x00\x10\xF4\x63\x08\x55", 16);
  out += std::string("\x2A\x01\x00\x00", 4);
  out += std::string("\x5C\x00\x00\x10\x63\x00\x00\x10\x00\x00\x00\x00\x64\x00\x00\x10", 16);
  const std::uint32_t field = static_cast<std::uint32_t>(text.size() << 3) | 0x03;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((field >> (8 * i)) & 0xFF);
  out += text;
  out += "\x01LAYOUT";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--programs") {
    const std::string root = argv[2];
    const long folders = std::max(1L, std::strtol(argv[3], nullptr, 10));
    const long count = std::strtol(argv[4], nullptr, 10);
    const std::size_t bytes = std::strtoull(argv[5], nullptr, 10);
    for (long i = 0; i < count; ++i) {
      char folder[32];
      char name[32];
      std::snprintf(folder, sizeof folder, "F%03ld", i % folders);
      std::snprintf(name, sizeof name, "Prog%05ld", i);
      const std::string at = root + "/" + folder;
      if (i < folders && std::system(("mkdir -p '" + at + "'").c_str()) != 0) return 1;
      if (!WriteProgram(at + "/" + name, bytes, static_cast<std::uint64_t>(i + 1))) return 1;
    }
    return 0;
  }
  if (argc == 3) {
    return Write(argv[1], std::strtoull(argv[2], nullptr, 10), 1) ? 0 : 1;
  }
  if (argc == 5 && std::string(argv[1]) == "--line") {
    const std::size_t line = std::strtoull(argv[2], nullptr, 10);
    return line > 0 && Write(argv[3], std::strtoull(argv[4], nullptr, 10), 1, line) ? 0 : 1;
  }
  if (argc == 4) {
    const long count = std::min(std::strtol(argv[2], nullptr, 10), 9999L);
    const std::size_t bytes = std::strtoull(argv[3], nullptr, 10);
    for (long i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "P%04ld.OPL", i);
      if (!Write(std::string(argv[1]) + "/" + name, bytes, static_cast<std::uint64_t>(i))) return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: make_sources [--line N] FILE BYTES | make_sources DIR COUNT BYTES\n");
  return 2;
}
