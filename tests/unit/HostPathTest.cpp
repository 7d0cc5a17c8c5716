// The DOS-name to host-path mapping on a real directory: the exact spelling
// first, then the smallest spelling that matches whatever the case, and a
// missing name in the case it was typed. A small directory is read; a large
// one is asked for each spelling by name; both must give the same answer.
#ifndef _WIN32

#include "platform/HostPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace gleantxt {
namespace {

namespace fs = std::filesystem;

class HostPathTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Filler makes the directory large enough to be looked up by spelling.
    for (int i = 0; i < GetParam(); ++i) Touch("FILL" + std::to_string(i) + ".DAT");
  }
  void Touch(const std::string& name) const { std::ofstream(dir_ / name).put('x'); }
  std::optional<HostPath> Map(const std::string& name, Spelling spelling = Spelling::kAnyCase) const {
    return MapDosPath("C:" + dir_.string() + "/" + name, spelling);
  }
  std::string In(const std::string& name) const { return (dir_ / name).string(); }

  const TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_P(HostPathTest, ExactSpellingFirstThenTheSmallestMatch) {
  Touch("aB.txt");
  Touch("Ab.TXT");
  Touch("AB.txt");
  Touch("ab.Txt");
  EXPECT_EQ(Map("ab.Txt")->path, In("ab.Txt"));   // exact
  EXPECT_EQ(Map("ab.txt")->path, In("AB.txt"));   // smallest of the four
  EXPECT_EQ(Map("AB.TXT")->path, In("AB.txt"));
  Touch("AB.TXT");
  EXPECT_EQ(Map("ab.txt")->path, In("AB.TXT"));   // all upper case sorts first

  Touch("DATA");
  EXPECT_EQ(Map("data")->path, In("DATA"));
  Touch("x1.opl");
  EXPECT_EQ(Map("X1.OPL")->path, In("x1.opl"));   // the only match, however spelt
}

TEST_P(HostPathTest, AMissingNameKeepsTheTypedCase) {
  Touch("Other.Txt");
  const std::optional<HostPath> missing = Map("New.Txt");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->path, In("New.Txt"));
  EXPECT_TRUE(missing->directoryExists);

  const std::optional<HostPath> deeper = Map("NoDir/New.Txt");
  ASSERT_TRUE(deeper);
  EXPECT_EQ(deeper->path, In("NoDir/New.Txt"));
  EXPECT_FALSE(deeper->directoryExists);
}

TEST_P(HostPathTest, DirectoriesOnTheWayMatchWhateverTheCase) {
  fs::create_directory(dir_ / "Sub");
  std::ofstream(dir_ / "Sub" / "Prog.Opl").put('x');
  EXPECT_EQ(Map("SUB/PROG.OPL")->path, In("Sub/Prog.Opl"));
  EXPECT_TRUE(Map("SUB/PROG.OPL")->directoryExists);
}

TEST_P(HostPathTest, ALongNameIsMatchedWholeAndABackslashIsANameByte) {
  Touch("Music_converted");
  Touch("MUSIC_CONVERTED_2");
  EXPECT_EQ(Map("music_converted")->path, In("Music_converted"));
  EXPECT_EQ(Map("Music_Converted_2")->path, In("MUSIC_CONVERTED_2"));
  // No match on the first eight bytes alone.
  EXPECT_EQ(Map("music_co")->path, In("music_co"));

  fs::create_directory(dir_ / "x\\y");
  std::ofstream(dir_ / "x\\y" / "In.Opl").put('x');
  const std::optional<HostPath> inside = Map("X\\Y/in.opl");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->path, In("x\\y/In.Opl"));
  EXPECT_TRUE(inside->directoryExists);
}

// A destination's spelling: the last component as written, whatever else the
// folder holds; the folders on the way still in any case.
TEST_P(HostPathTest, AnExactSpellingTakesTheLastComponentAsWritten) {
  Touch("notes.txt");
  fs::create_directory(dir_ / "Sub");
  EXPECT_EQ(Map("NOTES.TXT", Spelling::kExact)->path, In("NOTES.TXT"));
  EXPECT_EQ(Map("notes.txt", Spelling::kExact)->path, In("notes.txt"));
  const std::optional<HostPath> inFolder = Map("SUB/Notes.txt", Spelling::kExact);
  ASSERT_TRUE(inFolder);
  EXPECT_EQ(inFolder->path, In("Sub/Notes.txt"));
  EXPECT_TRUE(inFolder->directoryExists);
}

// A run maps its names through what it walked before: a folder found once,
// and a name found in another case, are taken from there; what was not
// found is looked for again, and every other name is matched as ever.
TEST_P(HostPathTest, WhatWasWalkedIsWalkedOnceAndOnlyWhatWasFound) {
  fs::create_directory(dir_ / "Sub");
  Touch("Sub/Prog.opl");
  WalkedPaths walked;
  const auto map = [&](const std::string& name, Spelling spelling = Spelling::kAnyCase) {
    return MapDosPath("C:" + dir_.string() + "/" + name, spelling, &walked);
  };
  EXPECT_EQ(map("SUB/PROG.OPL")->path, In("Sub/Prog.opl"));
  // Moved away, both are still where they were found: neither is looked up
  // again.
  fs::rename(dir_ / "Sub", dir_ / "Gone");
  EXPECT_EQ(map("SUB/PROG.OPL")->path, In("Sub/Prog.opl"));
  EXPECT_EQ(map("SUB/OTHER.TXT", Spelling::kExact)->path, In("Sub/OTHER.TXT"));
  fs::rename(dir_ / "Gone", dir_ / "Sub");
  // Another name in the folder is matched in any case, or kept as typed.
  Touch("Sub/Notes.txt");
  EXPECT_EQ(map("sub/NOTES.TXT")->path, In("Sub/Notes.txt"));
  EXPECT_EQ(map("sub/New.txt")->path, In("Sub/New.txt"));
  // A folder not found is looked for again, and found once it is there.
  const std::optional<HostPath> missing = map("LATER/X.TXT");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->directoryExists);
  fs::create_directory(dir_ / "Later");
  const std::optional<HostPath> found = map("LATER/X.TXT");
  EXPECT_TRUE(found->directoryExists);
  EXPECT_EQ(found->path, In("Later/X.TXT"));
}

// A directory that is read, and one large enough to be asked by spelling.
INSTANTIATE_TEST_SUITE_P(DirectorySizes, HostPathTest, testing::Values(0, 3000),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Small") : std::string("Large");
                         });

}  // namespace
}  // namespace gleantxt

#endif  // _WIN32
