// Where an archive's entries may go, and what an archive is known by: the
// names that lead out of the archive's folder on either host, whatever
// their spelling, and the ones that only look odd.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text/TextCheck.h"

#include "format/ArchiveNames.h"

namespace gleantxt {
namespace {

struct EntryCase {
  const char* name;
  std::optional<std::string> below;  // nothing: it leads out
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class EntryPathTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryPathTest, KeepsEveryEntryInsideTheArchivesFolder) {
  EXPECT_EQ(EntryPathBelow(GetParam().name), GetParam().below);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryPathTest,
    testing::Values(EntryCase{"Music", "Music"}, EntryCase{"sub/TESTOPX.OPL", "sub/TESTOPX.OPL"},
                    // Windows tools write '\'; empty and "." components are nothing.
                    EntryCase{"sub\\Music", "sub/Music"}, EntryCase{"./a//b/./c", "a/b/c"}, EntryCase{"a/", "a"},
                    EntryCase{"", ""}, EntryCase{"..a/b..", "..a/b.."}, EntryCase{"a b/.x", "a b/.x"},
                    EntryCase{"../Music", std::nullopt}, EntryCase{"a/../../b", std::nullopt},
                    EntryCase{"a/..", std::nullopt}, EntryCase{"a\\..\\..\\b", std::nullopt},
                    EntryCase{"/etc/passwd", std::nullopt}, EntryCase{"\\Windows\\x", std::nullopt},
                    EntryCase{"C:\\x", std::nullopt}, EntryCase{"c:x", std::nullopt},
                    // What Windows reads as "..".
                    EntryCase{"a/.../b", std::nullopt}, EntryCase{"a/.. /b", std::nullopt},
                    EntryCase{". ./b", std::nullopt}));

TEST(ArchiveNamesTest, AnArchiveIsKnownByItsFirstBytes) {
  EXPECT_TRUE(IsArchiveStart(std::string("PK\x03\x04rest")));
  EXPECT_TRUE(IsArchiveStart(std::string("PK\x05\x06", 4)));  // no entry at all
  EXPECT_FALSE(IsArchiveStart(std::string("PK\x03")));
  EXPECT_FALSE(IsArchiveStart(std::string("PK\x07\x08....")));
  EXPECT_FALSE(IsArchiveStart(std::string("\x37\x00\x00\x10", 4)));
}

TEST(ArchiveNamesTest, TheFolderIsTheArchivesNameWithoutZip) {
  EXPECT_EQ(ArchiveFolderName("backup.zip"), "backup");
  EXPECT_EQ(ArchiveFolderName("OLD.ZIP"), "OLD");
  EXPECT_EQ(ArchiveFolderName("a.Zip"), "a");
  EXPECT_EQ(ArchiveFolderName("backup"), "backup");
  EXPECT_EQ(ArchiveFolderName("backup.tar"), "backup.tar");
  EXPECT_EQ(ArchiveFolderName(".zip"), ".zip");
  EXPECT_EQ(ArchiveFolderName("x.zip.zip"), "x.zip");
}

struct NameCase {
  std::string stored;
  std::string utf8;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << testing::PrintToString(c.stored); }

class EntryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, GivesTheNameInUtf8) { EXPECT_EQ(EntryNameUtf8(GetParam().stored), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    testing::Values(NameCase{"Music", "Music"}, NameCase{"", ""},
                    // UTF-8, said so or not, is kept.
                    NameCase{"M\xC3\xBCsik", "M\xC3\xBCsik"}, NameCase{"\xE2\x82\xAC/a", "\xE2\x82\xAC/a"},
                    // CP437, as a backup zipped on an old Windows holds it.
                    NameCase{"M\x81sik", "M\xC3\xBCsik"}, NameCase{"Sub\\Ni\xA4o", "Sub\\Ni\xC3\xB1o"},
                    NameCase{"\x9E\xE1\xFC\xFF", "\xE2\x82\xA7\xC3\x9F\xE2\x81\xBF\xC2\xA0"},
                    // Windows-1252 is not told apart from CP437: the zip says CP437.
                    NameCase{"Caf\xE9", "Caf\xCE\x98"},
                    // One stray byte makes the whole name CP437, its UTF-8 too.
                    NameCase{"\xC3\xBC\x81", "\xE2\x94\x9C\xE2\x95\x9D\xC3\xBC"},
                    NameCase{"M\xC3", "M\xE2\x94\x9C"}));

// Info-ZIP's field: its identifier 0x7075 and size, version 1, the CRC-32
// of the stored name, then the UTF-8 name.
std::string UnicodePath(const std::string& crc, const std::string& utf8, char version = 1) {
  std::string field = "\x75\x70";
  field += static_cast<char>(5 + utf8.size());
  field += '\0';
  field += version;
  return field.append(crc).append(utf8);
}

TEST(ArchiveNamesTest, TheUtf8BesideAStoredNameIsTakenWhereItsChecksumIsTheNames) {
  const std::string stored = "M\xFCsik";           // Windows-1252
  const std::string crc = "\xCD\x7C\x19\x92";   // its CRC-32, 0x92197CCD
  const std::string timestamp("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
  struct FieldCase {
    const char* what;
    std::string extra;
    std::string utf8;
  };
  const std::vector<FieldCase> cases = {
      {"the field", UnicodePath(crc, "M\xC3\xBCsik"), "M\xC3\xBCsik"},
      {"after another field", std::string(timestamp).append(UnicodePath(crc, "M\xC3\xBCsik")), "M\xC3\xBCsik"},
      // Else the stored name, read as CP437.
      {"no field", timestamp, "M\xE2\x81\xBFsik"},
      {"a renamed entry's", UnicodePath("\x26\xCA\xC7\xCD", "Other"), "M\xE2\x81\xBFsik"},
      {"a later version", UnicodePath(crc, "M\xC3\xBCsik", 2), "M\xE2\x81\xBFsik"},
      {"not UTF-8", UnicodePath(crc, "M\xFCsik"), "M\xE2\x81\xBFsik"},
      {"cut short", UnicodePath(crc, "M\xC3\xBCsik").substr(0, 12), "M\xE2\x81\xBFsik"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(EntryNameUtf8(stored, c.extra), c.utf8) << c.what;
}

TEST(ArchiveNamesTest, EachHighByteOfCp437IsACharacterOfItsOwn) {
  std::set<std::string> seen;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string name = EntryNameUtf8(std::string(1, static_cast<char>(byte)));
    TextCheck check;
    check.Add(name);
    EXPECT_TRUE(check.IsText()) << byte;
    EXPECT_TRUE(seen.insert(name).second) << byte;
  }
}

}  // namespace
}  // namespace gleantxt
