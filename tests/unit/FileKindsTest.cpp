// What a skipped file is said to be, from its first bytes: the identifiers
// of Psion's files, the applications named only where they are well known.

#include <gtest/gtest.h>

#include <string>

#include "format/FileKinds.h"

namespace gleantxt {
namespace {

// The three identifiers, little-endian, then a byte of the file's own.
std::string Start(std::uint32_t store, std::uint32_t kind, std::uint32_t application) {
  std::string bytes;
  for (const std::uint32_t value : {store, kind, application}) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes + "x";
}

TEST(FileKindsTest, TellsAFileByItsIdentifiers) {
  struct Case {
    std::string start;
    std::string kind;
  };
  const Case cases[] = {
      {Start(0x10000037, 0x10000073, 0x10000168), "translated program"},
      {Start(0x10000037, 0x10000074, 0x10001234), "translated program"},
      {Start(0x10000037, 0x1000006D, 0x1000007F), "Psion document of another application (Word)"},
      {Start(0x10000050, 0x1000006D, 0x10000084), "Psion document of another application (Agenda)"},
      {Start(0x10000050, 0x1000006D, 0x10000086), "Psion document of another application (Data)"},
      {Start(0x10000037, 0x1000006D, 0x10000088), "Psion document of another application (Sheet)"},
      // An application whose identifier is not one of the well known.
      {Start(0x10000037, 0x1000006D, 0x10004321), "Psion document of another application"},
      // The editor's identifiers without the rest of its header.
      {Start(0x10000037, 0x1000006D, 0x10000085), "Program editor file of another layout"},
      {Start(0x10000037, 0x10000042, 0x00000000), "Psion file of another kind"},
      // The kind and application of a Psion document, the store not Psion's.
      {Start(0x10000038, 0x1000006D, 0x1000007F), "not a Psion file"},
      {"PK\x03\x04 a zip", "not a Psion file"},
      // Cut before the third identifier.
      {Start(0x10000037, 0x1000006D, 0x1000007F).substr(0, 11), "not a Psion file"},
      {"", "not a Psion file"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileKindText(c.start), c.kind) << testing::PrintToString(c.start);
}

}  // namespace
}  // namespace gleantxt
