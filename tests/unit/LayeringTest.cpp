// The arrows between the program's folders, as ARCHITECTURE.md draws them:
// every #include "…" of the sources is read and checked against the matrix.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace gleantxt {
namespace {

namespace fs = std::filesystem;

// The program's folders and what each may include besides itself. errors/
// reaches the platform for the console alone, and the format for the faults
// a text can hold; text/, pure functions of
// bytes, is there for every folder and reaches nothing. format/, the
// editor's text format, is pure too: it reaches text/ alone, never the
// platform or the host's files. web/, the browser page's calls, reaches the
// format and nothing of the host's files or the platform. The driver orders
// and tells: it reaches the host's files for the walk alone, and leaves
// their opening, guarding and replacing, and the archives, to the
// conversions.
const std::map<std::string, std::set<std::string>> kAllowedFolders = {
    {"driver", {"convert", "files", "format", "platform", "errors", "text"}},
    {"archive", {"files", "format", "platform", "errors", "text"}},
    {"convert", {"archive", "files", "format", "platform", "errors", "text"}},
    {"files", {"format", "platform", "errors", "text"}},
    {"format", {"text"}},
    {"platform", {"text"}},
    {"errors", {"text"}},
    {"text", {}},
    {"web", {"format", "errors", "text"}},
};
const std::map<std::string, std::set<std::string>> kAllowedFiles = {
    {"errors", {"platform/Platform.h", "format/TextParagraphs.h"}},
};
// A folder reached for some of its files alone: the others are not the
// including folder's business.
const std::map<std::string, std::map<std::string, std::set<std::string>>> kOnlyFiles = {
    {"driver", {{"files", {"files/FolderWalk.h", "files/Word.h", "files/TransferSizes.h"}}}},
};

// The folder of a name relative to the source root, or of an include.
std::string FolderOf(const std::string& name) { return name.substr(0, name.find('/')); }

// Whether a file of the source root may include this name. Tests, fuzz
// targets and the benchmark stand outside the program and may include
// anything of it.
bool Allowed(const std::string& file, const std::string& included) {
  const std::string from = FolderOf(file);
  const auto folders = kAllowedFolders.find(from);
  if (folders == kAllowedFolders.end()) return true;
  // A name without a folder is a neighbour of the including file.
  const std::string to = included.find('/') == std::string::npos ? from : FolderOf(included);
  if (to == from) return true;
  if (folders->second.count(to) != 0) {
    const auto only = kOnlyFiles.find(from);
    if (only == kOnlyFiles.end()) return true;
    const auto files = only->second.find(to);
    return files == only->second.end() || files->second.count(included) != 0;
  }
  const auto files = kAllowedFiles.find(from);
  return files != kAllowedFiles.end() && files->second.count(included) != 0;
}

std::vector<std::string> IncludesOf(const fs::path& file) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> names;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, kInclude)) names.push_back(match[1]);
  }
  return names;
}

struct ArrowCase {
  const char* file;
  const char* included;
  bool allowed;
};

void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.file << " -> " << c.included; }

class ArrowTest : public testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowTest, TheMatrixDecides) {
  const ArrowCase& c = GetParam();
  EXPECT_EQ(Allowed(c.file, c.included), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, ArrowTest,
    testing::Values(ArrowCase{"driver/Driver.cpp", "convert/Conversion.h", true},
                    ArrowCase{"driver/main.cpp", "platform/HostPlatform.h", true},
                    ArrowCase{"driver/Program.cpp", "errors/ErrorReporter.h", true},
                    ArrowCase{"files/FileAccess.h", "platform/Platform.h", true},
                    ArrowCase{"convert/Conversion.cpp", "errors/Failure.h", true},
                    ArrowCase{"errors/ErrorReporter.h", "platform/Platform.h", true},
                    ArrowCase{"errors/Messages.cpp", "errors/Messages.h", true},
                    ArrowCase{"platform/PosixPlatform.cpp", "platform/PosixError.h", true},
                    ArrowCase{"platform/PosixPlatform.cpp", "PosixError.h", true},
                    ArrowCase{"tests/unit/DriverTest.cpp", "driver/Driver.h", true},
                    ArrowCase{"tests/support/FakePlatform.h", "platform/Platform.h", true},
                    ArrowCase{"fuzz/convert_fuzz.cpp", "support/FakePlatform.h", true},
                    ArrowCase{"platform/HostPath.cpp", "text/AsciiCase.h", true},
                    ArrowCase{"driver/Options.cpp", "text/AsciiCase.h", true},
                    ArrowCase{"web/PageRun.cpp", "format/EditorFormat.h", true},
                    ArrowCase{"driver/BackupRun.cpp", "format/ArchiveNames.h", true},
                    // The driver orders and tells; the conversions open, guard and replace.
                    ArrowCase{"driver/BackupRun.cpp", "files/FolderWalk.h", true},
                    ArrowCase{"driver/BackupRun.cpp", "convert/FileConversion.h", true},
                    ArrowCase{"convert/TreeWrite.cpp", "files/ProgramGuard.h", true},
                    ArrowCase{"convert/TreeWrite.cpp", "files/OldText.h", true},
                    ArrowCase{"driver/BackupRun.cpp", "files/ProgramGuard.h", false},
                    ArrowCase{"driver/BackupRun.cpp", "files/OldText.h", false},
                    ArrowCase{"driver/BackupRun.cpp", "files/ProgramOutput.h", false},
                    ArrowCase{"driver/BackupRun.cpp", "files/RefusalCodes.h", false},
                    ArrowCase{"driver/StdoutRun.cpp", "files/HostFile.h", false},
                    ArrowCase{"driver/StdoutRun.cpp", "files/TextSource.h", false},
                    ArrowCase{"driver/Driver.cpp", "files/FileAccess.h", false},
                    ArrowCase{"driver/StdoutRun.cpp", "archive/ArchiveReader.h", false},
                    ArrowCase{"web/PageRun.cpp", "format/ArchiveNames.h", true},
                    ArrowCase{"archive/ArchiveReader.cpp", "files/HostFile.h", true},
                    ArrowCase{"archive/EntrySource.cpp", "format/EditorFormat.h", true},
                    ArrowCase{"web/PageRun.cpp", "errors/Messages.h", true},
                    ArrowCase{"errors/TextFaults.h", "format/TextParagraphs.h", true},
                    ArrowCase{"errors/Messages.cpp", "format/ParagraphStream.h", false},
                    ArrowCase{"tests/unit/PageRunTest.cpp", "web/PageRun.h", true},
                    // Back-arrows and side-arrows.
                    ArrowCase{"errors/ErrorReporter.h", "driver/WordList.h", false},
                    ArrowCase{"errors/ErrorReporter.cpp", "files/FileAccess.h", false},
                    ArrowCase{"errors/ErrorReporter.cpp", "platform/PosixPlatform.h", false},
                    ArrowCase{"convert/Conversion.cpp", "driver/Driver.h", false},
                    ArrowCase{"platform/PosixPlatform.cpp", "files/FileAccess.h", false},
                    ArrowCase{"platform/PosixPlatform.cpp", "errors/Failure.h", false},
                    ArrowCase{"platform/WindowsPlatform.cpp", "driver/WordList.h", false},
                    ArrowCase{"text/AsciiCase.h", "platform/Platform.h", false},
                    ArrowCase{"files/HostFile.h", "convert/Conversion.h", false},
                    // The format is bytes to bytes: no file, no platform, no failure raised.
                    ArrowCase{"format/ParagraphRun.cpp", "text/AsciiCase.h", true},
                    ArrowCase{"format/ParagraphStream.h", "files/DestinationFile.h", false},
                    ArrowCase{"format/EditorFormat.cpp", "platform/Platform.h", false},
                    ArrowCase{"format/Utf8Text.cpp", "errors/Failure.h", false},
                    ArrowCase{"format/WholeLines.h", "convert/Conversion.h", false},
                    // The page is the format's code alone.
                    ArrowCase{"web/PageRun.cpp", "files/TextSource.h", false},
                    ArrowCase{"web/PageCalls.cpp", "platform/Platform.h", false},
                    ArrowCase{"web/PageRun.cpp", "driver/Progress.h", false},
                    ArrowCase{"convert/Conversion.cpp", "web/PageRun.h", false},
                    ArrowCase{"files/TextSource.cpp", "archive/ArchiveReader.h", false},
                    ArrowCase{"convert/FileConversion.cpp", "archive/ArchiveReader.h", true},
                    ArrowCase{"archive/EntrySource.cpp", "convert/FileConversion.h", false},
                    ArrowCase{"archive/ArchiveReader.cpp", "driver/BackupRun.h", false},
                    // The fake platform is the tests': the program never includes it.
                    ArrowCase{"files/FileAccess.cpp", "support/FakePlatform.h", false},
                    ArrowCase{"driver/Program.cpp", "tests/support/FakePlatform.h", false}));

TEST(LayeringTest, EveryIncludeOfTheSourcesFollowsTheMatrix) {
  const fs::path root = GLEANTXT_SOURCE_DIR;
  std::map<std::string, int> filesRead;
  int includesRead = 0;
  for (const std::string folder : {"driver", "archive", "convert", "files", "format", "platform", "errors", "text", "web", "tests", "fuzz", "bench"}) {
    if (!fs::exists(root / folder)) continue;
    for (auto walk = fs::recursive_directory_iterator(root / folder); walk != fs::recursive_directory_iterator();
         ++walk) {
      const fs::directory_entry& entry = *walk;
      // The page's packages from npm are not the program's.
      if (entry.is_directory() && entry.path().filename() == "node_modules") walk.disable_recursion_pending();
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      const std::string file = entry.path().lexically_relative(root).generic_string();
      ++filesRead[folder];
      for (const std::string& included : IncludesOf(entry.path())) {
        ++includesRead;
        EXPECT_TRUE(Allowed(file, included)) << file << " includes " << included;
      }
    }
  }
  // A check that read nothing would pass on any tree.
  for (const auto& [folder, allowed] : kAllowedFolders) {
    EXPECT_GT(filesRead[folder], 0) << "no file read in " << (root / folder).string();
  }
  EXPECT_GT(includesRead, 100);
}

}  // namespace
}  // namespace gleantxt
