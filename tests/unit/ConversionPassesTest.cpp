// The conversion on the in-memory platform: exact destination bytes, the
// console, and the reads and positionings the source gets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/ParagraphCases.h"
#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/PlatformWrapper.h"

namespace gleantxt {
namespace {

using cases::ConversionCase;
using cases::Header;

// Logs every read as "read COUNT at OFFSET" (only the source is ever read),
// and refuses reads once a run has clearly lost its way, so that a
// conversion that would never end fails.
class RecordingPlatform : public PlatformWrapper {
 public:
  explicit RecordingPlatform(Platform& target) : PlatformWrapper(target) {}

  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override {
    log.push_back("read " + std::to_string(count) + " at " + std::to_string(offset));
    if (++calls_ > kCallLimit) return Refusal{DosError::kGeneralFailure};
    return PlatformWrapper::ReadAt(handle, buffer, count, offset);
  }

  std::vector<std::string> log;
 private:
  static constexpr int kCallLimit = 100000;
  int calls_ = 0;
};

struct Conversion {
  std::optional<std::string> destination;  // nothing: no file was made
  std::string console;  // standard error
  std::vector<std::string> log;
};

Conversion Convert(const std::string& source, std::optional<int> bufferSize,
                   const std::optional<std::string>& oldDestination = std::nullopt,
                   const TransferSizes& sizes = {}) {
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\IN.OPL", source);
  if (oldDestination) fake.AddFile("C:\\WORK\\OUT.TXT", *oldDestination);
  if (bufferSize) fake.arguments.push_back("/B" + std::to_string(*bufferSize));
  fake.arguments.insert(fake.arguments.end(), {"in.opl", "out.txt"});
  RecordingPlatform platform(fake);
  const int status = RunProgram(platform, sizes);
  EXPECT_EQ(fake.FileBytes("C:\\WORK\\IN.OPL"), source) << "the source is never changed";
  EXPECT_EQ(fake.OpenHandles(), 0u);
  EXPECT_EQ(fake.output, "");
  Conversion result;
  if (fake.HasFile("C:\\WORK\\OUT.TXT")) result.destination = fake.FileBytes("C:\\WORK\\OUT.TXT");
  result.console = fake.errors;
  // A paragraph too long for the buffer is the one failure a conversion of
  // these sources can meet.
  EXPECT_EQ(status, result.console.empty() ? 0 : 79) << result.console;
  result.log = platform.log;
  return result;
}

std::string PrintCaseName(const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; }

class ConversionCaseTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionCaseTest, WritesExactlyTheParagraphs) {
  const ConversionCase& c = GetParam();
  // An old destination longer than any result shows that it is cut.
  const Conversion run = Convert(c.source, c.bufferSize, std::string(200, '#'));
  ASSERT_TRUE(run.destination.has_value());
  EXPECT_EQ(*run.destination, c.destination);
  EXPECT_EQ(run.console, c.tooLong ? cases::kTooLongMessage : "");
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, ConversionCaseTest, testing::ValuesIn(cases::BlockSizeCases()),
                         PrintCaseName);
INSTANTIATE_TEST_SUITE_P(EdgeCases, ConversionCaseTest, testing::ValuesIn(cases::EdgeCases()), PrintCaseName);
INSTANTIATE_TEST_SUITE_P(Stalls, ConversionCaseTest, testing::ValuesIn(cases::StallCases()), PrintCaseName);

// The lead block is read from the start; then each pass reads one block at
// its own position, for no more bytes than the source holds (55 here), so
// that a read that gets them all is the last. Where small blocks are served
// from a larger read, the source is read once for all of them.
TEST(ConversionCalls, OneReadPerPassAtItsPosition) {
  struct CallCase {
    std::string source;
    int bufferSize;
    std::vector<std::string> log;
  };
  ASSERT_EQ(cases::kLeadSkipSource.size(), 55U);
  ASSERT_EQ(cases::kNoSkipSource.size(), 48U);
  const std::vector<CallCase> table = {
      {cases::kLeadSkipSource, 16, {"read 16 at 0", "read 16 at 38", "read 5 at 50"}},
      {cases::kLeadSkipSource, 8, {"read 8 at 0", "read 8 at 38", "read 8 at 46", "read 5 at 50"}},
      {cases::kLeadSkipSource, 55, {"read 55 at 0", "read 17 at 38"}},
      {cases::kLeadSkipSource, 1024, {"read 55 at 0"}},
      {cases::kNoSkipSource, 8, {"read 8 at 0", "read 8 at 38", "read 7 at 41"}},
  };
  for (const CallCase& c : table) {
    EXPECT_EQ(Convert(c.source, c.bufferSize, std::nullopt, kDosTransfers).log, c.log) << "BufferSize " << c.bufferSize;
  }
  EXPECT_EQ(Convert(cases::kLeadSkipSource, 8).log, std::vector<std::string>{"read 55 at 0"});
}

// A source as long as a 32-bit position reaches, made up as it is read, its
// paragraph ends placed so that a full block ends with one at position
// 2147483647. Only the source is positioned and read, only the destination
// written; its bytes are counted, not kept.
class LongestSource : public PlatformWrapper {
 public:
  LongestSource(Platform& target, std::int64_t bufferSize) : PlatformWrapper(target), bufferSize_(bufferSize) {}

  Outcome<std::size_t> ReadAt(Handle, char* buffer, std::size_t count, std::int64_t offset) override {
    offset_ = offset;
    lastRead = offset;
    const auto end = offset_ + static_cast<std::int64_t>(count);
    std::fill(buffer, buffer + count, offset_ < 38 ? 'H' : 'x');
    // The paragraph ends are 37 + FirstEnd() + k * bufferSize_.
    const std::int64_t first = 37 + FirstEnd();
    std::int64_t at = first;
    if (offset_ > first) at = first + (offset_ - first + bufferSize_ - 1) / bufferSize_ * bufferSize_;
    for (; at < end; at += bufferSize_) buffer[at - offset_] = '\x06';
    return count;
  }
  Outcome<std::size_t> Write(Handle, const char*, std::size_t count) override {
    written += count;
    return count;
  }
  // Longer than any position reaches.
  Outcome<std::int64_t> OpenedSize(Handle) override { return std::int64_t{1} << 40; }

  // The first paragraph end, at this index of the block read at 39, sets the
  // phase of all the others.
  std::int64_t FirstEnd() const {
    const std::int64_t phase = (std::int64_t{1} << 31) - 39;
    return phase % bufferSize_ == 0 ? bufferSize_ : phase % bufferSize_;
  }

  std::int64_t lastRead = -1;
  std::uint64_t written = 0;

 private:
  const std::int64_t bufferSize_;
  std::int64_t offset_ = 0;
};

TEST(ConversionPositions, EndWithErrorCode63PastTheLastPosition) {
  constexpr std::int64_t kBufferSize = 32767;
  FakePlatform fake;
  fake.AddFile("C:\\WORK\\IN.OPL", "");
  fake.arguments = {"/B32767", "in.opl", "out.txt"};
  LongestSource platform(fake, kBufferSize);
  EXPECT_EQ(RunProgram(platform), 63);
  EXPECT_EQ(fake.errors, cases::Fallback(63, "IN.OPL"));
  // The last block read is the one that ends at 2147483647, and every line
  // up to its own is written.
  EXPECT_EQ(platform.lastRead, (std::int64_t{1} << 31) - kBufferSize - 1);
  const std::int64_t fullBlocks = ((std::int64_t{1} << 31) - 39 - platform.FirstEnd()) / kBufferSize;
  EXPECT_EQ(platform.written, static_cast<std::uint64_t>(platform.FirstEnd() + 1 + fullBlocks * (kBufferSize + 1)));
}

// --- The model --------------------------------------------------------------

// The layout read with the whole file in memory: what a conversion writes
// when no paragraph is too long for its buffer.
struct Layout {
  std::vector<std::string> paragraphs;  // the complete ones before the text end
  std::size_t rest = 0;  // from the 0x01 that ended the text, or the unfinished tail, to the end
};

Layout ReadLayout(const std::string& file, std::size_t bufferSize) {
  Layout layout;
  if (file.size() < bufferSize) return layout;
  const std::size_t zero = file.find('\0');
  const std::size_t lead = zero < bufferSize ? zero + 1 : 0;
  std::size_t at = 38 + lead;
  while (at < file.size() && file[at] != '\x01') {
    const std::size_t end = file.find('\x06', at);
    if (end == std::string::npos) break;
    layout.paragraphs.push_back(file.substr(at, end - at));
    at = end + 1;
  }
  layout.rest = at < file.size() ? file.size() - at : 0;
  return layout;
}

bool KeepsTheLimits(const Layout& layout, std::size_t bufferSize) {
  if (bufferSize == 0 || layout.rest >= bufferSize) return false;
  for (const std::string& paragraph : layout.paragraphs) {
    if (paragraph.size() >= bufferSize) return false;
  }
  return true;
}

std::string Lines(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const std::string& paragraph : paragraphs) out += paragraph + "\r\n";
  return out;
}

// Sources built from paragraphs that fit the buffer, with bytes the scanner
// looks at (0x00 in the lead, 0x01, 0x06) placed often enough to matter.
class SourceMaker {
 public:
  explicit SourceMaker(unsigned seed) : random_(seed) {}

  std::size_t BufferSize() {
    static const std::vector<std::size_t> sizes = {1, 2, 3, 5, 8, 13, 16, 37, 38, 39, 40, 55, 64, 100, 256, 1024};
    return sizes[Below(sizes.size())];
  }

  std::string Make(std::size_t bufferSize, bool fitting) {
    const std::size_t longest = fitting ? bufferSize - 1 : bufferSize + bufferSize / 2 + 3;
    // The first 0x00, if any, and the bytes it makes the scanner skip (when
    // it lies in the lead block), so that the paragraphs start where they
    // were made.
    std::string file(38, 'H');
    const std::size_t zeroAt = Below(3) == 0 ? 0 : 1 + Below(38);
    if (zeroAt != 0) {
      for (std::size_t i = zeroAt - 1; i < file.size(); ++i) file[i] = Below(4) == 0 ? '\0' : 'H';
      file[zeroAt - 1] = '\0';
      if (zeroAt <= bufferSize) file += Bytes(zeroAt, true);
    }
    const std::size_t count = Below(10);
    for (std::size_t i = 0; i < count; ++i) {
      std::string paragraph = Bytes(Below(longest + 1), false);
      if (!paragraph.empty() && paragraph[0] == '\x01') paragraph[0] = 'a';
      file += paragraph + '\x06';
    }
    if (Below(2) == 0) {
      file += '\x01' + Bytes(Below(longest), true);
    } else {
      file += Bytes(Below(longest + 1), false);
    }
    return file;
  }

 private:
  // 0 to bound - 1; 0 for a bound of 0.
  std::size_t Below(std::size_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  std::string Bytes(std::size_t count, bool withEnds) {
    static const std::string kinds("ab\0\x01\r\n\x1a\xff", 8);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      out += withEnds && Below(4) == 0 ? '\x06' : kinds[Below(kinds.size())];
    }
    return out;
  }

  std::mt19937 random_;
};

TEST(ConversionModel, AgreesWithTheLayoutWithinTheLimits) {
  SourceMaker maker(20240611);
  int compared = 0;
  for (int attempt = 0; attempt < 20000 && compared < 3000; ++attempt) {
    const std::size_t bufferSize = maker.BufferSize();
    const std::string source = maker.Make(bufferSize, true);
    const Layout layout = ReadLayout(source, bufferSize);
    // A 0x00 among the first bytes moves the paragraph area, and with it
    // what fits; such sources belong to the next test.
    if (!KeepsTheLimits(layout, bufferSize)) continue;
    ++compared;
    const Conversion run = Convert(source, static_cast<int>(bufferSize));
    ASSERT_TRUE(run.destination.has_value());
    ASSERT_EQ(*run.destination, Lines(layout.paragraphs))
        << "BufferSize " << bufferSize << ", source " << testing::PrintToString(source);
    ASSERT_EQ(run.console, "");
  }
  EXPECT_GT(compared, 1000) << "the maker should mostly make sources within the limits";
}

// Past the limits: the lines up to the first paragraph too long for the
// buffer, and the message only when such a paragraph is there (a too-long
// trailer or unfinished tail loses nothing).
TEST(ConversionModel, EndsAtTheFirstParagraphTooLongForTheBuffer) {
  SourceMaker maker(77);
  for (int i = 0; i < 3000; ++i) {
    const std::size_t bufferSize = i % 20 == 0 ? 0 : maker.BufferSize();
    const std::string source = maker.Make(bufferSize == 0 ? 4 : bufferSize, false);
    const Layout layout = ReadLayout(source, bufferSize);
    std::vector<std::string> written;
    bool tooLong = false;
    for (const std::string& paragraph : layout.paragraphs) {
      if (paragraph.size() >= bufferSize) {
        tooLong = true;
        break;
      }
      written.push_back(paragraph);
    }
    const Conversion run = Convert(source, static_cast<int>(bufferSize));
    ASSERT_TRUE(run.destination.has_value());
    ASSERT_EQ(*run.destination, Lines(written))
        << "BufferSize " << bufferSize << ", source " << testing::PrintToString(source);
    ASSERT_EQ(run.console, tooLong ? cases::kTooLongMessage : "")
        << "BufferSize " << bufferSize << ", source " << testing::PrintToString(source);
  }
}

// --- Program-editor files ---------------------------------------------------

// A file laid out as the Psion Program editor saves one: the fixed header,
// the text's length in the form of the given width, the text, its 0x01 end
// and layout records (holding 0x06 bytes) after it.
std::string EditorFile(const std::string& text, int width) {
  std::string file("\x37\0\0\x10\x6d\0\0\x10\x85\0\0\x10\xf4\x63\x08\x55", 16);
  file += std::string("\x40\x01\0\0", 4);
  file += std::string("\x5c\0\0\x10\x63\0\0\x10\0\0\0\0\x64\0\0\x10", 16);
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  const std::uint32_t field = width == 1 ? length << 1 : width == 2 ? (length << 2) | 1 : (length << 3) | 3;
  for (int i = 0; i < width; ++i) file += static_cast<char>((field >> (8 * i)) & 0xff);
  return file + text + '\x01' + cases::Repeat(std::string("\0\x06\x01\0", 4), 12);
}

const std::string kEditorText = "proc main:\x06\tprint 1\x06\x06" "endp\x06\x06";
const std::string kEditorLines = "proc main:\r\n\tprint 1\r\n\r\nendp\r\n\r\n";

TEST(EditorFiles, ConvertWholeFromWhereTheirLengthFieldEnds) {
  for (int width : {1, 2, 4}) {
    for (std::optional<int> bufferSize : std::vector<std::optional<int>>{std::nullopt, 16, 36, 37, 38, 64, 128}) {
      const Conversion run = Convert(EditorFile(kEditorText, width), bufferSize);
      ASSERT_TRUE(run.destination.has_value());
      EXPECT_EQ(*run.destination, kEditorLines) << "width " << width << ", BufferSize " << bufferSize.value_or(1024);
      EXPECT_EQ(run.console, "") << "width " << width << ", BufferSize " << bufferSize.value_or(1024);
    }
  }
}

TEST(EditorFiles, KeepTheBufferBoundOnParagraphs) {
  const Conversion run = Convert(EditorFile("ab\x06" + std::string(20, 'x') + "\x06" "cd\x06", 2), 16);
  EXPECT_EQ(run.destination, "ab\r\n");
  EXPECT_EQ(run.console, cases::kTooLongMessage);
  EXPECT_EQ(Convert(EditorFile(kEditorText, 2), 0).console, cases::kTooLongMessage);
}

// One wrong byte anywhere in the fixed header, or a length field of no
// known width, and the file is read by the usual layout: its first 0x00 at
// position 2 skips two more bytes, and a file smaller than the buffer gives
// nothing.
TEST(EditorFiles, AnyOtherHeaderGetsTheUsualLayout) {
  const std::string editor = EditorFile(kEditorText, 2);
  std::vector<std::string> nearMisses;
  for (std::size_t at : {0, 3, 12, 15, 20, 28, 35}) {
    std::string changed = editor;
    changed[at] = static_cast<char>(changed[at] ^ 0x40);
    nearMisses.push_back(changed);
  }
  std::string badWidth = editor;
  badWidth[36] = '\x07';
  nearMisses.push_back(badWidth);
  for (const std::string& source : nearMisses) {
    EXPECT_EQ(Convert(source, std::nullopt).destination, "") << testing::PrintToString(source.substr(0, 37));
    const std::size_t zero = source.find('\0');
    const Layout layout = ReadLayout(source, 16);
    ASSERT_EQ(zero, 1u);
    EXPECT_EQ(Convert(source, 16).destination, Lines(layout.paragraphs)) << testing::PrintToString(source.substr(0, 37));
    EXPECT_EQ(layout.paragraphs.front(), "oc main:");
  }
}

}  // namespace
}  // namespace gleantxt
