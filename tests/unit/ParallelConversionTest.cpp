// Two conversions at once, on two threads, give what each gives alone: a
// conversion keeps all of its state in itself, and the host platform may be
// called from both. CI runs these under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "convert/Conversion.h"
#include "platform/HostPlatform.h"
#include "support/FakePlatform.h"
#include "support/ParagraphCases.h"
#include "text/AsciiCase.h"

namespace gleantxt {
namespace {

// A source of many paragraphs, each line naming its source and its number,
// and what it converts to.
struct Program {
  std::string source;
  std::string text;
  // The expected paragraph count, checked against the line count each conversion reports.
  std::size_t lines = 0;
};

Program ManyParagraphs(const std::string& name, std::size_t count) {
  Program program{cases::Header(), "", count};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string line = name + " line " + std::to_string(i);
    program.source += line + '\x06';
    program.text += line + "\r\n";
  }
  // 0x01 where a paragraph would begin ends the text, so it adds nothing to the expected text or
  // the count.
  program.source += '\x01';
  return program;
}

Word Named(const std::string& typed) { return Word{UpperCased(typed), typed}; }

// Small blocks, so that each conversion makes many calls while the other runs.
std::vector<char> Blocks() { return std::vector<char>(256, ' '); }

TEST(ParallelConversion, TwoOnPlatformsOfTheirOwnEachGiveTheirOwnOutcome) {
  const Program first = ManyParagraphs("first", 20000);
  const Program second = ManyParagraphs("second", 15000);
  FakePlatform one;
  FakePlatform two;
  one.AddFile("C:\\WORK\\A.OPL", first.source);
  two.AddFile("C:\\WORK\\B.OPL", second.source);
  ConversionOutcome outcomes[2];
  // Each thread writes only its own element of the array, so the outcomes need no lock.
  std::thread left([&] { outcomes[0] = Convert(one, {Named("a.opl"), Named("a.txt")}, Blocks()); });
  std::thread right([&] {
    outcomes[1] = Convert(two, {Named("b.opl"), Named("b.txt"), LineForm::kUtf8}, Blocks());
  });
  // Both joins must come before the checks: they make the outcomes and the platforms' files
  // complete and visible to this thread.
  left.join();
  right.join();

  EXPECT_FALSE(outcomes[0].failure);
  EXPECT_FALSE(outcomes[1].failure);
  EXPECT_EQ(outcomes[0].lines, first.lines);
  EXPECT_EQ(outcomes[1].lines, second.lines);
  EXPECT_EQ(one.FileBytes("C:\\WORK\\A.TXT"), first.text);
  std::string lf = second.text;
  // The second conversion asks for the UTF-8 form, whose lines end in LF alone. The names and
  // numbers are ASCII, so dropping each CR is the whole difference.
  std::erase(lf, '\r');
  EXPECT_EQ(two.FileBytes("C:\\WORK\\B.TXT"), lf);
  EXPECT_EQ(one.OpenHandles() + two.OpenHandles(), 0U);
}

class ParallelConversionOnTheHost : public testing::Test {
 protected:
  ParallelConversionOnTheHost() {
    folder_ = std::filesystem::temp_directory_path() /
              ("gleantxt-parallel-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    // Clears what an earlier run may have left under the same name; a stale c.txt would fail the
    // check that the failed conversion writes none.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~ParallelConversionOnTheHost() override { std::filesystem::remove_all(folder_); }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a conversion opens the file. Binary mode keeps Windows from changing line ends, here and in
    // Read.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path folder_;
};

TEST_F(ParallelConversionOnTheHost, TwoOnOneHostPlatformEachWriteTheirOwnFile) {
  char program[] = "gleantxt";
  char* arguments[] = {program, nullptr};
  // One platform object serves all three threads, unlike the test above, so any state it kept
  // between calls would be shared.
  HostPlatform host(1, arguments);
  const Program first = ManyParagraphs("first", 40000);
  const Program second = ManyParagraphs("second", 30000);
  Write("a.opl", first.source);
  Write("b.opl", second.source);

  ConversionOutcome outcomes[3];
  std::vector<std::thread> threads;
  threads.emplace_back([&] { outcomes[0] = Convert(host, {Named(PathOf("a.opl")), Named(PathOf("a.txt"))}, Blocks()); });
  threads.emplace_back([&] { outcomes[1] = Convert(host, {Named(PathOf("b.opl")), Named(PathOf("b.txt"))}, Blocks()); });
  // A failure stays in the outcome of its own conversion.
  threads.emplace_back([&] { outcomes[2] = Convert(host, {Named(PathOf("gone.opl")), Named(PathOf("c.txt"))}, Blocks()); });
  for (std::thread& thread : threads) thread.join();

  EXPECT_FALSE(outcomes[0].failure);
  EXPECT_FALSE(outcomes[1].failure);
  EXPECT_EQ(outcomes[0].lines, first.lines);
  EXPECT_EQ(outcomes[1].lines, second.lines);
  EXPECT_EQ(Read("a.txt"), first.text);
  EXPECT_EQ(Read("b.txt"), second.text);
  // An assertion that stops the test, because the next lines look inside the failure.
  ASSERT_TRUE(outcomes[2].failure);
  EXPECT_EQ(outcomes[2].failure->code, code::kFileNotFound);
  // The failure names its source by the upper-case form of the typed path.
  EXPECT_EQ(outcomes[2].failure->subject, Named(PathOf("gone.opl")).upper);
  EXPECT_FALSE(std::filesystem::exists(PathOf("c.txt")));
}

}  // namespace
}  // namespace gleantxt
