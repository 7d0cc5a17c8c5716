/*
 * Tells a zip archive by its first four bytes and turns the names inside it into UTF-8 paths that
 * stay below one folder. A stored name is first made UTF-8 by EntryNameUtf8, from a matching extra
 * field, from its own bytes or through the CP437 table. EntryPathBelow then splits a name into
 * components and rebuilds it or refuses it. The functions share no state and touch no file; a
 * malformed extra field falls back to the stored name.
 */
#include "format/ArchiveNames.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/AsciiCase.h"
#include "text/TextCheck.h"

namespace gleantxt {

namespace {

// In upper case because the end of the name is upper-cased before it is compared.
constexpr std::string_view kZipEnding = ".ZIP";

bool Separator(char byte) { return byte == '/' || byte == '\\'; }

// Windows drops a component's trailing dots and blanks, so that "..." and
// ". ." reach the parent as ".." does: none is a name a backup holds.
bool LeadsUp(std::string_view component) {
  // True for an empty component and for "." as well, so the caller must drop those two before
  // asking.
  return component.find_first_not_of(". ") == std::string_view::npos;
}

// The characters of CP437's bytes 0x80 to 0xFF; below them it is ASCII.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Every character of the table is below U+10000: two bytes or three.
void AppendUtf8(std::string& out, char16_t character) {
  // 0x00E9 becomes C3 A9, and 0x2502 becomes E2 94 82; the last byte is made alike for both
  // lengths.
  if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
  } else {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (character & 0x3F));
}

constexpr std::uint16_t kUnicodePathField = 0x7075;

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

// Reads from the last byte down, so 75 70 gives 0x7075. The caller makes sure that at + count lies
// within the bytes; count is at most 4.
std::uint32_t Little(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

bool IsUtf8(std::string_view bytes) {
  TextCheck check;
  check.Add(bytes);
  return check.IsText();
}

bool IsLetter(char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

}  // namespace

bool IsArchiveStart(std::span<const char> start) {
  if (start.size() < 4) return false;
  return std::memcmp(start.data(), "PK\x03\x04", 4) == 0 || std::memcmp(start.data(), "PK\x05\x06", 4) == 0;
}

std::string ArchiveFolderName(std::string_view fileName) {
  // Strictly longer, so that a name that is only the ending does not become empty.
  if (fileName.size() > kZipEnding.size() &&
      UpperCased(fileName.substr(fileName.size() - kZipEnding.size())) == kZipEnding) {
    fileName.remove_suffix(kZipEnding.size());
  }
  return std::string(fileName);
}

std::string EntryNameUtf8(std::string_view stored) {
  if (IsUtf8(stored)) return std::string(stored);
  std::string name;
  name.reserve(stored.size() * 2);
  for (const char byte : stored) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
      name += byte;
    } else {
      AppendUtf8(name, kCp437High[value - 0x80]);
    }
  }
  return name;
}

std::string EntryNameUtf8(std::string_view stored, std::string_view extra) {
  // Each field: its identifier, the size of its data, the data; version 1
  // of this one holds the stored name's checksum, then the UTF-8 name.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint32_t id = Little(extra, at, 2);
    const std::size_t size = Little(extra, at + 2, 2);
    const std::string_view data = extra.substr(at + 4, size);
    // substr clips at the end of the extra bytes, so a field that states more data than is left
    // shows up as short, and the search ends.
    if (data.size() < size) break;
    // Moved on before the checks, so that a field passed over by continue is not read again.
    at += 4 + size;
    // Five bytes are the version and the four of the checksum; the name follows them.
    if (id != kUnicodePathField || data.size() < 5 || data[0] != 1) continue;
    const std::string_view utf8 = data.substr(5);
    if (Little(data, 1, 4) == Crc32(stored) && !utf8.empty() && IsUtf8(utf8)) return std::string(utf8);
  }
  return EntryNameUtf8(stored);
}

std::optional<std::string> EntryPathBelow(std::string_view name) {
  if (!name.empty() && Separator(name.front())) return std::nullopt;
  // "C:x" is relative to a drive's current folder on Windows, and so leads
  // out as surely as "C:\x".
  if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':') return std::nullopt;
  std::string below;
  // Runs once more at the very end, where an empty component is dropped: "a//b/" gives "a/b".
  // After the last component at is size + 1, which ends the loop.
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
