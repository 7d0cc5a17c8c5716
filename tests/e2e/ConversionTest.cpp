// The real program converting files: exact bytes of the destination, the
// console, the exit status, and the real Program-editor samples against
// their published text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/ParagraphCases.h"
#include "support/RunProgram.h"
#include "support/Samples.h"

namespace gleantxt::e2e {
namespace {

using cases::ConversionCase;

// Binary mode keeps "\r\n" as two bytes on every host. A file that cannot be opened gives an empty
// string and no error, so callers must check for emptiness themselves.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Without a buffer size no switch is passed and the program uses its own default; with 64 the
// words are "/B64", the source and the destination, in that order.
std::vector<std::string> Arguments(const std::optional<int>& bufferSize, const std::string& source,
                                   const std::string& destination) {
  std::vector<std::string> arguments;
  if (bufferSize) arguments.push_back("/B" + std::to_string(*bufferSize));
  arguments.push_back(source);
  arguments.push_back(destination);
  return arguments;
}

// GoogleTest takes this as the test's suffix, so a case's name must be made of letters, digits or
// underscores and be unique within its list.
std::string PrintCaseName(const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; }

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

// Every case, the stalls included, must end well within a second.
TEST_P(ConversionTest, WritesExactlyTheParagraphs) {
  const ConversionCase& c = GetParam();
  TempDir dir;
  dir.Write("IN.OPL", c.source);
  const RunResult result = RunGleantxt(Arguments(c.bufferSize, "IN.OPL", "OUT.TXT"), dir.path(),
                                       RunOptions{.input = "", .timeoutSeconds = 1});
  ASSERT_EQ(result.exitStatus, c.tooLong ? 79 : 0) << "a run that is killed at the time limit gives -1";
  // A missing file reads as empty text, so without this check a case that expects an empty
  // destination would pass with no file written.
  ASSERT_TRUE(std::filesystem::exists(dir / "OUT.TXT"));
  // A case that is too long is compared here as well: it fails with 79 but still has to leave
  // exactly these bytes behind.
  EXPECT_EQ(dir.Read("OUT.TXT"), c.destination);
  EXPECT_EQ(result.errors, c.tooLong ? cases::kTooLongMessage : "");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(dir.Read("IN.OPL"), c.source);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, ConversionTest, testing::ValuesIn(cases::BlockSizeCases()), PrintCaseName);
INSTANTIATE_TEST_SUITE_P(EdgeCases, ConversionTest, testing::ValuesIn(cases::EdgeCases()), PrintCaseName);
INSTANTIATE_TEST_SUITE_P(Stalls, ConversionTest, testing::ValuesIn(cases::StallCases()), PrintCaseName);

TEST(BundledSample, GreetingConvertsToItsText) {
  const std::filesystem::path samples = SourceDir() / "samples";
  const std::string expected = ReadFile(samples / "greeting.txt");
  // Stops the test when the reference is missing or empty, since two empty texts would compare
  // equal below.
  ASSERT_FALSE(expected.empty());
  for (const std::optional<int>& bufferSize : {std::optional<int>{}, std::optional<int>{64}}) {
    // A new folder for each buffer size, so the second pass cannot find the destination of the
    // first.
    TempDir dir;
    std::filesystem::copy_file(samples / "greeting.opl", dir / "GREETING.OPL");
    const RunResult result = RunGleantxt(Arguments(bufferSize, "GREETING.OPL", "GREETING.TXT"), dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(dir.Read("GREETING.TXT"), expected) << "BufferSize " << bufferSize.value_or(1024);
  }
}

// --- The real samples -------------------------------------------------------

// The lines of a text in either line-end style, without its trailing empty
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its '\n'. It then runs to the end of the text, and the next start,
    // one past the size, ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Takes off a single '\r', the one that belongs to the line end. "a\r\n\nb" gives "a", "" and
    // "b": the empty line in the middle stays.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The file is a name in the samples folder; the DOS name is what its copy is called in the working
// folder, and also supplies the test's name.
struct Sample {
  const char* file;
  const char* dosName;
};

// GoogleTest finds this by argument lookup and shows the file's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.file; }

class RealSampleTest : public testing::TestWithParam<Sample> {};

TEST_P(RealSampleTest, ConvertsToItsPublishedText) {
  // The variable has the name of the namespace, yet samples::Reference still compiles below,
  // because a name before "::" is looked up among namespaces, types and templates only.
  const std::filesystem::path samples = samples::Folder();
  if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << samples << " is not here";
  const Sample& sample = GetParam();
  const std::filesystem::path native = samples / sample.file;
  const std::vector<std::string> published = Lines(ReadFile(samples::Reference(native).string()));
  ASSERT_FALSE(published.empty());
  for (const std::optional<int>& bufferSize : {std::optional<int>{}, std::optional<int>{128}}) {
    TempDir dir;
    std::filesystem::copy_file(native, dir / sample.dosName);
    const RunResult result = RunGleantxt(Arguments(bufferSize, sample.dosName, "OUT.TXT"), dir.path(),
                                         RunOptions{.input = "", .timeoutSeconds = 1});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
    std::string converted = dir.Read("OUT.TXT");
    // The editor's non-breaking space is a plain space in the published text.
    for (char& byte : converted) {
      // Done on the converted text before it is split, so the comparison line by line needs no
      // exception for this byte.
      if (byte == '\x10') byte = ' ';
    }
    const std::vector<std::string> lines = Lines(converted);
    // Must end the test on a mismatch: the loop below indexes both lists by the size of the first.
    ASSERT_EQ(lines.size(), published.size()) << "BufferSize " << bufferSize.value_or(1024);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], published[i]) << "line " << i + 1 << ", BufferSize " << bufferSize.value_or(1024);
    }
  }
}

// Every occurrence of one byte string in a text replaced by another.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched
  // string is not replaced again. With "\r\n" to "\n", "a\r\nb" is changed at 1 and searched again
  // from 2. The searched string must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Counts without overlap: "aa" is found once in "aaa". An empty piece would match at the same
// place for ever.
std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}


TEST_P(RealSampleTest, InUtf8GivesItsPublishedText) {
  const std::filesystem::path samples = samples::Folder();
  if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << samples << " is not here";
  const Sample& sample = GetParam();
  const std::filesystem::path native = samples / sample.file;
  // The published text joins the paragraphs with its line ends; each line
  // of the output ends with LF, the last empty paragraph's too.
  const std::string published = Replaced(ReadFile(samples::Reference(native).string()), "\r\n", "\n") + "\n";
  TempDir dir;
  std::filesystem::copy_file(native, dir / sample.dosName);
  // The run without the option keeps the bytes as stored, which lets the test look for 0x10 in the
  // sample itself.
  const RunResult stored = RunGleantxt({sample.dosName, "STORED.TXT"}, dir.path());
  const RunResult result = RunGleantxt({"--utf8", sample.dosName, "OUT.TXT"}, dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  // The editor's non-breaking spaces, 0x10, are plain spaces there as in
  // the published text.
  const std::string nonBreaking = dir.Read("STORED.TXT");
  ASSERT_EQ(stored.exitStatus, 0) << stored.errors;
  // Shows that at least this sample really contains the byte, so the comparison below does
  // exercise its replacement. The conversion to std::string makes this compare characters, not
  // pointers.
  if (std::string(sample.file) == "opolua_Music") {
    EXPECT_GT(Occurrences(nonBreaking, "\x10"), 0U);
  }
  // Compares the whole text, so trailing empty lines count here, unlike in the test above, where
  // Lines drops them.
  EXPECT_EQ(dir.Read("OUT.TXT"), published);
}

INSTANTIATE_TEST_SUITE_P(Samples, RealSampleTest,
                         testing::Values(Sample{"opldev_TESTOPX2", "TESTOPX2.OPL"},
                                         Sample{"opldev_TOPXCLBK", "TOPXCLBK.OPL"},
                                         Sample{"opolua_Music", "MUSIC.OPL"}),
                         [](const testing::TestParamInfo<Sample>& info) {
                           // Cuts at the dot, which a test name may not contain: "MUSIC.OPL"
                           // becomes "MUSIC".
                           return std::string(info.param.dosName).substr(0, std::string(info.param.dosName).find('.'));
                         });

// --- Text for today's editors ------------------------------------------------

// A source of one paragraph, long enough that the generic layout converts it.
std::string OneParagraphSource(const std::string& paragraph) {
  // 0x06 closes the paragraph and 0x01 follows it; the expected outputs below contain none of the
  // filler after that.
  return cases::Header() + paragraph + "\x06\x01" + std::string(2000, 't');
}

TEST(Utf8Text, EveryByteAbove0x7FGetsItsWindows1252Character) {
  std::string paragraph;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and never leave the
  // loop.
  for (int byte = 0x80; byte <= 0xFF; ++byte) paragraph += static_cast<char>(byte);
  TempDir dir;
  dir.Write("IN.OPL", OneParagraphSource(paragraph));
  const RunResult result = RunGleantxt({"--utf8", "IN.OPL", "OUT.TXT"}, dir.path());
  // Row by row, as Windows-1252 has them; 0x81, 0x8D, 0x8F, 0x90 and 0x9D
  // stand for nothing and are left out.
  const std::string expected = std::string("€‚ƒ„…†‡ˆ‰Š‹ŒŽ") + "‘’“”•–—˜™š›œžŸ" +
                               "\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯" + "°±²³´µ¶·¸¹º»¼½¾¿" + "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ" +
                               "ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß" + "àáâãäåæçèéêëìíîï" + "ðñòóôõö÷øùúûüýþÿ" + "\n";
  EXPECT_EQ(dir.Read("OUT.TXT"), expected);
  // Of the 128 bytes 123 become characters and 5 are counted here. Leaving bytes out is reported
  // but is no failure, so the status stays 0.
  EXPECT_EQ(result.errors, "Bytes with no character left out: 5 - IN.OPL\r\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(Utf8Text, TheEditorsCharactersOnStandardOutput) {
  TempDir dir;
  // The literals are split because a hex escape takes in every hex digit after it: "\x10a" would
  // be one escape, not 0x10 and an 'a'.
  dir.Write("IN.OPL", OneParagraphSource("PRINT\x10" "a\x07" "b\x0E\tc\x0A" "d\x0B" "e\x0C" "f\x0F" "g\x08"));
  const RunResult result = RunGleantxt({"--utf8", "IN.OPL", "CONS:"}, dir.path());
  // 0x07 becomes a line end, 0x0A a tab, 0x0B and 0x0C the two special hyphens, 0x10 and 0x0F
  // plain spaces and 0x08 a form feed. 0x0E disappears and is the one byte counted in the message.
  EXPECT_EQ(result.output, "PRINT " "a\nb\tc\td\u2011" "e\u00AD" "f g\f\n");
  EXPECT_EQ(result.errors, "Bytes with no character left out: 1 - IN.OPL\r\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(Utf8Text, WithoutTheOptionTheBytesStayAsStored) {
  // Each of these bytes would be changed or dropped with the option; here even 0x07 must not break
  // the line.
  const std::string paragraph = "\x80\x81\x10\x0E\x07\xE9";
  TempDir dir;
  dir.Write("IN.OPL", OneParagraphSource(paragraph));
  const RunResult result = RunGleantxt({"IN.OPL", "CONS:"}, dir.path());
  // Lines end with "\r\n" without the option, and with a bare "\n" under --utf8.
  EXPECT_EQ(result.output, paragraph + "\r\n");
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
}  // namespace gleantxt::e2e
