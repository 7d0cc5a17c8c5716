// The whole conversion, through RunProgram on the in-memory platform, checked
// against a model of the layout that looks at the whole file at once instead
// of block by block.
//
// Input: two bytes choose the block size, one byte of flags, one byte for a
// Program-editor length field, then the source.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/PlatformWrapper.h"

namespace {

using gleantxt::FakePlatform;

constexpr char kParagraphEnd = '\x06';
constexpr char kTextEnd = '\x01';
constexpr std::string_view kTooLong =
    "Paragraph longer than buffer - Try a larger /B buffer size (max = 32767)\r\n";
constexpr const char* kSourcePath = "C:\\WORK\\SRC.OPL";
constexpr const char* kDestinationPath = "C:\\WORK\\DST.TXT";

// The header the Psion Program editor writes: identifiers and checksum, a
// pointer this program ignores, a second fixed block, then a length field.
constexpr unsigned char kEditorStart[16] = {0x37, 0x00, 0x00, 0x10, 0x6D, 0x00, 0x00, 0x10,
                                            0x85, 0x00, 0x00, 0x10, 0xF4, 0x63, 0x08, 0x55};
constexpr unsigned char kEditorSecond[16] = {0x5C, 0x00, 0x00, 0x10, 0x63, 0x00, 0x00, 0x10,
                                             0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x10};

// Where an editor file's text begins (1-based): right after a length field
// at byte 36 that is one, two or four bytes wide by its low bits.
std::optional<std::size_t> EditorText(const std::string& s) {
  if (s.size() < 37) return std::nullopt;
  for (int i = 0; i < 16; ++i) {
    if (static_cast<unsigned char>(s[i]) != kEditorStart[i]) return std::nullopt;
    if (static_cast<unsigned char>(s[20 + i]) != kEditorSecond[i]) return std::nullopt;
  }
  const unsigned low = static_cast<unsigned char>(s[36]) & 0x07U;
  if (low == 0 || low == 2 || low == 4 || low == 6) return 38;
  if (low == 1 || low == 5) return 39;
  if (low == 3) return 41;
  return std::nullopt;
}

// The length of a file that holds an editor file's whole text: the end of
// its length field plus the length it gives, past its width bits. Bytes of
// the field past the end of the file read as 0x00.
std::uint64_t EditorTextEnd(const std::string& s, std::size_t textPosition) {
  const std::size_t width = textPosition - 1 - 36;
  std::uint64_t field = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = 36 + i;
    const std::uint64_t byte = at < s.size() ? static_cast<unsigned char>(s[at]) : 0U;
    field |= byte << (8 * i);
  }
  const unsigned shift = width == 1 ? 1 : width == 2 ? 2 : 3;
  return (textPosition - 1) + (field >> shift);
}

struct Expected {
  std::string destination;
  bool tooLong = false;
  bool stalls = false;
  bool truncated = false;  // an editor file shorter than its header says
};

// The conversion of the whole file s with block size n.
Expected Model(const std::string& s, std::size_t n) {
  Expected expected;
  const std::size_t length = s.size();
  const std::optional<std::size_t> editor = EditorText(s);
  if (editor) expected.truncated = length < EditorTextEnd(s, *editor);
  if (!editor && n > 0 && length < n) return expected;  // the lead block is short

  std::size_t p = 0;  // 1-based position where the next paragraph begins
  if (editor) {
    p = *editor;
  } else {
    std::size_t lead = 0;
    for (std::size_t i = 0; i < n && i < length; ++i) {
      if (s[i] == '\0') {
        lead = i + 1;
        break;
      }
    }
    p = 39 + lead;
  }

  // Past the limits of progress the run ends where it stalls: silently
  // when the text ends there or no paragraph end follows, else with the
  // too-long message.
  const auto stall = [&](std::size_t at) {
    expected.stalls = true;
    const bool textEnds = at <= length && s[at - 1] == kTextEnd;
    const bool endFollows = at <= length && s.find(kParagraphEnd, at - 1) != std::string::npos;
    expected.tooLong = !textEnds && endFollows;
    return expected;
  };
  if (n == 0) return stall(p);

  for (;;) {
    const std::size_t rest = p <= length ? length - p + 1 : 0;  // bytes from p to the end
    if (rest > 0 && s[p - 1] == kTextEnd) return rest >= n ? stall(p) : expected;
    const std::size_t close = rest > 0 ? s.find(kParagraphEnd, p - 1) : std::string::npos;
    if (close == std::string::npos) return rest >= n ? stall(p) : expected;  // unfinished tail
    const std::size_t paragraph = close - (p - 1);
    if (paragraph >= n) return stall(p);
    expected.destination.append(s, p - 1, paragraph);
    expected.destination += "\r\n";
    p = close + 2;
  }
}

// Stops a run that keeps reading without end: the conversion must stop by
// itself whatever the source holds.
class Guard : public gleantxt::PlatformWrapper {
 public:
  Guard(gleantxt::Platform& target, std::size_t limit) : PlatformWrapper(target), limit_(limit) {}
  gleantxt::Outcome<std::size_t> Read(gleantxt::Handle handle, char* buffer, std::size_t count) override {
    if (++reads_ > limit_) {
      std::fprintf(stderr, "conversion does not end: %zu reads\n", reads_);
      std::abort();
    }
    return PlatformWrapper::Read(handle, buffer, count);
  }
  gleantxt::Outcome<std::size_t> ReadAt(gleantxt::Handle handle, char* buffer, std::size_t count,
                                        std::int64_t offset) override {
    if (++reads_ > limit_) {
      std::fprintf(stderr, "conversion does not end: %zu reads\n", reads_);
      std::abort();
    }
    return PlatformWrapper::ReadAt(handle, buffer, count, offset);
  }

 private:
  std::size_t limit_;
  std::size_t reads_ = 0;
};

std::size_t BlockSize(unsigned char mode, unsigned char value) {
  switch (mode >> 6) {
    case 0:
      return value % 16U;
    case 1:
      return value;
    case 2:
      return (static_cast<std::size_t>(mode & 0x3FU) << 8) | value;
    default:
      return 32767U - value;
  }
}

void Fail(const char* what, const std::string& expected, const std::string& actual) {
  std::fprintf(stderr, "%s differs\nexpected %zu bytes:", what, expected.size());
  for (unsigned char byte : expected) std::fprintf(stderr, " %02X", byte);
  std::fprintf(stderr, "\nactual %zu bytes:", actual.size());
  for (unsigned char byte : actual) std::fprintf(stderr, " %02X", byte);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t n = BlockSize(data[0], data[1]);
  const unsigned flags = data[2];
  const unsigned char lengthField = data[3];
  std::string source(reinterpret_cast<const char*>(data + 4), size - 4);

  // Dense structure is what breaks layouts: map most bytes onto the few the
  // conversion looks at.
  if ((flags & 0x02U) != 0) {
    constexpr char kDense[8] = {kParagraphEnd, kTextEnd, '\0', 'a', 'b', '\r', '\n', '\x1A'};
    for (char& byte : source) {
      const auto value = static_cast<unsigned char>(byte);
      if (value < 0xE0) byte = kDense[value & 7U];
    }
  }
  if ((flags & 0x01U) != 0) {
    if (source.size() < 37) source.resize(37, 'x');
    source.replace(0, 16, reinterpret_cast<const char*>(kEditorStart), 16);
    source.replace(20, 16, reinterpret_cast<const char*>(kEditorSecond), 16);
    source[36] = static_cast<char>(lengthField);
  }

  const Expected expected = Model(source, n);

  FakePlatform fake;
  fake.arguments = {"/B" + std::to_string(n), "src.opl", "dst.txt"};
  fake.AddFile(kSourcePath, source);
  // Each pass reads at least one byte further, or stalls and ends; the
  // look-ahead after a stall reads the rest once more.
  Guard guard(fake, 2 * source.size() + 16);
  const int status = gleantxt::RunProgram(guard);
  // A paragraph too long ends the run where it stands; a truncated editor
  // file is told once its lines are written.
  const int expectedStatus = expected.tooLong ? 79 : expected.truncated ? 81 : 0;
  if (status != expectedStatus) Fail("exit status", std::to_string(expectedStatus), std::to_string(status));

  if (fake.FileBytes(kSourcePath) != source) Fail("source", source, fake.FileBytes(kSourcePath));
  if (!fake.HasFile(kDestinationPath)) Fail("destination presence", "file", "none");
  if (fake.FileBytes(kDestinationPath) != expected.destination) {
    Fail("destination", expected.destination, fake.FileBytes(kDestinationPath));
  }
  const std::string errors = expected.tooLong     ? std::string(kTooLong)
                             : expected.truncated ? "Source ends before its stated length - SRC.OPL\r\n"
                                                  : std::string();
  if (fake.errors != errors) Fail("standard error", errors, fake.errors);
  if (!fake.output.empty()) Fail("standard output", "", fake.output);
  if (fake.OpenHandles() != 0) Fail("open handles", "0", std::to_string(fake.OpenHandles()));
  return 0;
}
