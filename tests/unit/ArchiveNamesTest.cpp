// Where an archive's entries may go, and what an archive is known by: the
// names that lead out of the archive's folder on either host, whatever
// their spelling, and the ones that only look odd.

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace gleantxt
