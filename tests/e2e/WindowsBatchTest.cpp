// The Windows build as a Windows user drives it: a batch file's for loop run
// by cmd, ERRORLEVEL after a failure, cmd's redirection onto the source, and
// names on drive C: written with '\' or '/'. Wine's own cmd and its drive C:
// (the prefix's drive_c) stand in for Windows'.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/ParagraphCases.h"
#include "support/RunProgram.h"

namespace gleantxt::e2e {
namespace {

namespace fs = std::filesystem;

using cases::TwoParagraphs;

// A host path as Wine's drive Z: (the host's root) names it.
std::string OnDriveZ(const fs::path& path) {
  std::string name = "Z:";
  for (char byte : path.string()) name += byte == '/' ? '\\' : byte;
  return name;
}

// A fresh folder on Wine's drive C:, removed at the end; its DOS spelling is
// C:\ and its own name.
class DriveCFolder {
 public:
  DriveCFolder() {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    const fs::path wine = prefix && *prefix ? fs::path(prefix) : fs::path(home ? home : "/") / ".wine";
    std::string pattern = (fs::canonical(wine / "dosdevices" / "c:") / "glXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp on drive C:");
    path_ = pattern;
  }
  ~DriveCFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  DriveCFolder(const DriveCFolder&) = delete;
  DriveCFolder& operator=(const DriveCFolder&) = delete;

  const fs::path& path() const { return path_; }
  std::string Dos() const { return "C:\\" + path_.filename().string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path path_;
};

// Wine's own cmd in place of the program.
RunResult RunBatch(const std::string& name, const fs::path& directory) {
  std::vector<std::string> command = ProgramCommand({});
  command.back() = "cmd";
  command.insert(command.end(), {"/c", name});
  return RunCommand(command, directory, {"", 60});
}

// The program as a batch file names it.
std::string Program() { return "\"" + OnDriveZ(ProgramPath()) + "\""; }

class WindowsBatchTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!UnderEmulator()) GTEST_SKIP() << "cmd and drive C: are Windows matters";
  }
};

TEST_F(WindowsBatchTest, ForLoopConvertsEveryProgramAndErrorLevelIsTheCode) {
  TempDir programs;
  programs.Write("Music.opl", TwoParagraphs("PROC music:", "ENDP"));
  programs.Write("My Program.opl", TwoParagraphs("PROC mine:", "ENDP"));
  programs.Write("Calculator-v2.opl", TwoParagraphs("PROC calc:", "ENDP"));
  DriveCFolder out;
  const std::string program = Program();
  programs.Write("convert.bat", "@echo off\r\n"
                                "for %%f in (*.opl) do " + program + " \"%%f\" \"" + out.Dos() + "\\%%~nf.txt\"\r\n" +
                                program + " missing.opl \"" + out.Dos() + "\\missing.txt\"\r\n"
                                "echo ERRORLEVEL %ERRORLEVEL%\r\n");

  const RunResult result = RunBatch("convert.bat", programs.path());

  EXPECT_EQ(result.output, "ERRORLEVEL 53\r\n");
  EXPECT_EQ(result.errors, "File not found - MISSING.OPL\r\n");
  EXPECT_EQ(out.Read("Music.txt"), "PROC music:\r\nENDP\r\n");
  EXPECT_EQ(out.Read("My Program.txt"), "PROC mine:\r\nENDP\r\n");
  EXPECT_EQ(out.Read("Calculator-v2.txt"), "PROC calc:\r\nENDP\r\n");
  EXPECT_FALSE(fs::exists(out.path() / "missing.txt"));
}

// cmd's redirection hands over a handle of its own, which, unlike one Wine
// inherited from the host, tells which file it is.
TEST_F(WindowsBatchTest, TheConsoleOntoTheSourceIsRefusedAndTheSourceKept) {
  TempDir dir;
  const std::string source = TwoParagraphs("PROC main:", "ENDP");
  dir.Write("w.opl", source);
  dir.Write("onto.bat", "@echo off\r\n" + Program() + " w.opl CONS: >> w.opl\r\n"
                        "echo ERRORLEVEL %ERRORLEVEL%\r\n");
  const RunResult result = RunBatch("onto.bat", dir.path());
  EXPECT_EQ(result.output, "ERRORLEVEL 55\r\n");
  EXPECT_EQ(result.errors, "File already open - W.OPL\r\n");
  EXPECT_EQ(dir.Read("w.opl"), source);
}

// --- The README's batch loops, as written there -------------------------------

// The lines of the README's ```bat block after the marker, ended CR LF as a
// batch file's are, each "gleantxt " naming the program under test.
std::string ReadmeBatch(const std::string& marker) {
  std::ifstream readme(SourceDir() / "README.md");
  std::string batch;
  bool inside = false;
  bool found = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "<!-- " + marker + " -->") {
      found = true;
      continue;
    }
    if (found && !inside && line == "```bat") {
      inside = true;
      continue;
    }
    if (inside && line == "```") break;
    if (!inside) continue;
    for (std::size_t at = line.find("gleantxt "); at != std::string::npos; at = line.find("gleantxt ", at)) {
      line.replace(at, 8, Program());
      at += Program().size();
    }
    batch += line + "\r\n";
  }
  return batch;
}

struct LoopRun {
  RunResult result;
  std::set<std::string> texts;  // the files in out/
};

// The loop over two programs that convert and two whose paragraph is too
// long for the buffer (79), or over the two good ones alone.
LoopRun RunReadmeLoop(const std::string& marker, bool withFailures) {
  TempDir dir;
  dir.Write("Music.opl", TwoParagraphs("PROC music:", "ENDP"));
  dir.Write("My Program.opl", TwoParagraphs("PROC mine:", "ENDP"));
  if (withFailures) {
    dir.Write("Long1.opl", TwoParagraphs("PROC long:", std::string(1500, 'L')));
    dir.Write("Long2.opl", TwoParagraphs("PROC long:", std::string(1500, 'L')));
  }
  const std::string batch = ReadmeBatch(marker);
  EXPECT_FALSE(batch.empty()) << "README.md has no batch file under " << marker;
  dir.Write("loop.bat", batch);
  LoopRun run{RunBatch("loop.bat", dir.path()), {}};
  if (fs::is_directory(dir / "out")) {
    for (const auto& entry : fs::directory_iterator(dir / "out")) run.texts.insert(entry.path().filename().string());
  }
  return run;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const std::string kTooLong = "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)\r\n";

TEST_F(WindowsBatchTest, TheReadmeLoopThatStopsEndsAtTheFirstFailureWithItsStatus) {
  const LoopRun failing = RunReadmeLoop("batch-stop", true);
  EXPECT_EQ(failing.result.exitStatus, 79);
  // The second program that fails is never tried.
  EXPECT_EQ(failing.result.errors, kTooLong);
  const LoopRun clean = RunReadmeLoop("batch-stop", false);
  EXPECT_EQ(clean.result.exitStatus, 0) << clean.result.errors;
  EXPECT_EQ(clean.texts, (std::set<std::string>{"Music.txt", "My Program.txt"}));
}

TEST_F(WindowsBatchTest, TheReadmeLoopThatCollectsConvertsTheRestAndNamesEachFailure) {
  const LoopRun failing = RunReadmeLoop("batch-collect", true);
  EXPECT_EQ(failing.result.exitStatus, 1);
  EXPECT_EQ(Count(failing.result.errors, kTooLong), 2U) << failing.result.errors;
  EXPECT_NE(failing.result.errors.find("Long1.opl: status 79"), std::string::npos) << failing.result.errors;
  EXPECT_NE(failing.result.errors.find("Long2.opl: status 79"), std::string::npos) << failing.result.errors;
  EXPECT_NE(failing.result.errors.find("2 failed"), std::string::npos) << failing.result.errors;
  EXPECT_EQ(failing.texts, (std::set<std::string>{"Music.txt", "My Program.txt", "Long1.txt", "Long2.txt"}));
  const LoopRun clean = RunReadmeLoop("batch-collect", false);
  EXPECT_EQ(clean.result.exitStatus, 0) << clean.result.errors;
  EXPECT_EQ(clean.result.errors, "");
}

struct DrivePathCase {
  const char* name;
  // "<c>" is the folder on drive C: as DOS spells it, "<z>" the same folder
  // through drive Z: and the host's root.
  std::vector<std::string> words;
  std::string errors;
  int status;
};

void PrintTo(const DrivePathCase& c, std::ostream* out) { *out << c.name; }

class WindowsDrivePathTest : public testing::TestWithParam<DrivePathCase> {
 protected:
  void SetUp() override {
    if (!UnderEmulator()) GTEST_SKIP() << "drive C: is a Windows matter";
  }
};

std::string Upper(std::string word) {
  for (char& byte : word) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return word;
}

// A message names the word in upper case: "<C>" is "<c>" so.
std::string Spell(std::string word, const DriveCFolder& folder) {
  for (const auto& [mark, by] : {std::pair<std::string, std::string>{"<c>", folder.Dos()},
                                 std::pair<std::string, std::string>{"<C>", Upper(folder.Dos())},
                                 std::pair<std::string, std::string>{"<z>", OnDriveZ(folder.path())}}) {
    for (std::size_t at = word.find(mark); at != std::string::npos; at = word.find(mark, at + by.size())) {
      word.replace(at, mark.size(), by);
    }
  }
  return word;
}

TEST_P(WindowsDrivePathTest, ConvertsOrRefusesAsTheNamesSay) {
  const DrivePathCase& c = GetParam();
  DriveCFolder folder;
  const std::string source = TwoParagraphs("PROC main:", "ENDP");
  fs::create_directory(folder.path() / "My Programs");
  folder.Write("My Programs/Music Box.opl", source);
  fs::create_directory(folder.path() / "out");
  std::vector<std::string> words;
  for (const std::string& word : c.words) words.push_back(Spell(word, folder));
  TempDir elsewhere;
  const RunResult result = RunGleantxt(words, elsewhere.path());
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, Spell(c.errors, folder));
  EXPECT_EQ(result.exitStatus, c.status);
  EXPECT_EQ(folder.Read("My Programs/Music Box.opl"), source);
  EXPECT_EQ(folder.Read("out/Music Box.txt"), c.status == 0 ? "PROC main:\r\nENDP\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsDrivePathTest,
    testing::Values(
        DrivePathCase{"Backslashes", {"<c>\\My Programs\\Music Box.opl", "<c>\\out\\Music Box.txt"}, "", 0},
        DrivePathCase{"Slashes", {"<c>/My Programs/Music Box.opl", "<c>/out/Music Box.txt"}, "", 0},
        DrivePathCase{"BothAndAnyCase", {"<c>/my programs\\MUSIC BOX.OPL", "<c>\\out/Music Box.txt"}, "", 0},
        // One file reached through two drives is still the open source.
        DrivePathCase{"SourceThroughAnotherDrive",
                      {"<c>/My Programs/Music Box.opl", "<z>\\My Programs\\Music Box.opl"},
                      "File already open - <C>/MY PROGRAMS/MUSIC BOX.OPL\r\n",
                      55},
        DrivePathCase{"BytesWindowsRefuses", {"<c>/My Programs/Music Box.opl", "<c>/out/a<b>.txt"},
                      "Bad file name - <C>/OUT/A<B>.TXT\r\n", 64}),
    [](const testing::TestParamInfo<DrivePathCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleantxt::e2e
