// Zipped backups through the target-folder form on the in-memory platform:
// whatever the entries' names and bytes, and wherever the archive is cut,
// nothing is written outside the target folder, no hidden replacement is
// left, every handle is given back, and the status is a code of the table.
//
// Input: one byte for where the archive is cut (0: whole, else at that many
// 256ths), then entries separated by "\0\0", each its name, a 0x00 and its
// bytes. Bytes beginning with 'P' are a program's paragraphs (a Program
// editor file is made around the rest, and "!" in it cuts the file there);
// a name ending in '@' is a link to its bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Program.h"
#include "errors/Messages.h"
#include "support/FakePlatform.h"
#include "support/ProgramFiles.h"
#include "support/ZipFiles.h"
#include "text/AsciiCase.h"

namespace {

using gleantxt::FakePlatform;
namespace zips = gleantxt::zips;

constexpr std::string_view kArchive = "C:\\WORK\\IN\\B.ZIP";
constexpr std::string_view kTarget = "C:\\WORK\\OUT\\";

// A name's bytes as UTF-8, each byte past ASCII the Latin-1 letter it is:
// the writer takes no other, and the reader meets names past ASCII so.
std::string Utf8Name(std::string_view bytes) {
  std::string name;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      name += byte;
    } else {
      name += static_cast<char>(0xC0 | (value >> 6));
      name += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return name;
}

zips::Entry EntryOf(std::string_view chunk) {
  const std::size_t nul = chunk.find('\0');
  zips::Entry entry{Utf8Name(chunk.substr(0, nul)), nul == std::string_view::npos ? "" : std::string(chunk.substr(nul + 1))};
  if (!entry.name.empty() && entry.name.back() == '@') {
    entry.name.pop_back();
    entry.kind = zips::Kind::kLink;
  } else if (!entry.bytes.empty() && entry.bytes.front() == 'P') {
    std::string file = gleantxt::programs::File(std::string_view(entry.bytes).substr(1));
    const std::size_t cut = file.find('!', 40);
    if (cut != std::string::npos) file.resize(cut);
    entry.bytes = file;
  }
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned cut = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<zips::Entry> entries;
  for (std::size_t at = 0; at < rest.size() && entries.size() < 32;) {
    const std::size_t end = rest.find(std::string_view("\0\0", 2), at);
    zips::Entry entry = EntryOf(rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // The writer refuses an empty name, and frees not all it holds then.
    if (!entry.name.empty()) entries.push_back(std::move(entry));
    // A name of the replacements' own could not be told from one left.
    if (gleantxt::UpperCased(entries.empty() ? "" : entries.back().name).find("GLEANTXT-") != std::string::npos) return 0;
    at = end == std::string_view::npos ? rest.size() : end + 2;
  }
  std::string zip;
  try {
    zip = zips::Zip(entries);
  } catch (const std::runtime_error&) {
    return 0;  // what the writer itself refuses
  }
  if (cut != 0) zip.resize(zip.size() * cut / 256);

  FakePlatform fake;
  fake.AddFile(std::string(kArchive), zip);
  fake.arguments = {"-j", "1", "-t", "OUT", "IN/B.ZIP"};
  const int status = gleantxt::RunProgram(fake);
  for (const std::string& key : fake.FileKeys()) {
    if (key == kArchive) continue;
    if (!key.starts_with(kTarget) || key.find(".GLEANTXT-") != std::string::npos) std::abort();
  }
  if (fake.OpenHandles() != 0) std::abort();
  if (status != 0 && gleantxt::FindMessageRow(static_cast<gleantxt::ErrorCode>(status)) == nullptr) std::abort();
  return 0;
}
