// Gathered transfers against the sizes of DOS, run by run on the in-memory
// platform: every conversion case, every device, and the failures a medium
// or a device can meet, each run once handing every 512-byte write-out and
// every device byte on at once and reading each block on its own, and once
// gathered. Both runs must leave the same console, status and destination.
// The one difference allowed is that of a write the platform refuses
// outright: the gathered run loses the whole gathered block, so its
// destination may end earlier, at a whole line no more than one gathered
// block before the other's. A third run hands each full gathered block to a
// second thread from the first on, while the next is made: it must leave
// exactly what the gathered run leaves, failures and all.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "driver/Program.h"
#include "support/FakePlatform.h"
#include "support/ParagraphCases.h"
#include "support/PlatformWrapper.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

constexpr const char* kSource = "C:\\WORK\\SRC.OPL";
constexpr const char* kDestination = "C:\\WORK\\DST.TXT";
constexpr const char* kTerminalFile = "C:\\DEV\\TTY";
// More than two gathered blocks of output.
constexpr std::size_t kLargeSize = 160000;

// A medium that cannot be read or written from some offset on, one that
// takes only part of any large write, and a pipe whose reader goes away
// after some bytes: faults that stay, and so meet either run at the same
// place of the data.
class Medium : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  std::optional<std::int64_t> unreadableFrom;
  std::optional<std::int64_t> unwritableFrom;
  std::optional<std::size_t> readerGoneAfter;
  std::optional<std::size_t> largestWrite;
  // Each write takes this long, and which thread made it is kept.
  std::chrono::microseconds writeTime{0};
  std::vector<std::thread::id> writers;

  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override {
    if (unreadableFrom && offset + static_cast<std::int64_t>(count) > *unreadableFrom) {
      return Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kUnknownMedia};
    }
    return PlatformWrapper::ReadAt(handle, buffer, count, offset);
  }
  // The cut, at the start of the file.
  Status Truncate(Handle handle, std::int64_t length) override {
    if (length == 0) written_[handle] = 0;
    return PlatformWrapper::Truncate(handle, length);
  }
  Outcome<std::size_t> Write(Handle handle, const char* bytes, std::size_t count) override {
    if (writeTime.count() > 0) std::this_thread::sleep_for(writeTime);
    writers.push_back(std::this_thread::get_id());
    if (largestWrite) count = std::min(count, *largestWrite);
    if (IsCharacterDevice(handle)) {
      if (readerGoneAfter && piped_ + count > *readerGoneAfter) return Refusal{DosError::kBrokenPipe};
      piped_ += count;
      return PlatformWrapper::Write(handle, bytes, count);
    }
    std::int64_t& at = written_[handle];
    if (unwritableFrom && at + static_cast<std::int64_t>(count) > *unwritableFrom) {
      return Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kWriteFault};
    }
    const Outcome<std::size_t> taken = PlatformWrapper::Write(handle, bytes, count);
    if (taken.ok()) at += static_cast<std::int64_t>(taken.value());
    return taken;
  }

 private:
  std::map<Handle, std::int64_t> written_;
  std::size_t piped_ = 0;
};

// Every test process lists every scene: the sources are shared, not copied.
using Text = std::shared_ptr<const std::string>;

Text Shared(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

struct Scene {
  std::string name;
  Text source;
  std::vector<std::string> arguments;
  std::optional<std::string> oldDestination = std::nullopt;
  bool pipedSource = false;
  bool outputIsConsole = false;
  std::optional<std::size_t> diskCapacity = std::nullopt;
  std::map<Device, std::size_t> deviceRoom = {};
  std::vector<FakePlatform::Fault> faults = {};
  std::optional<std::int64_t> unreadableFrom = std::nullopt;
  std::optional<std::int64_t> unwritableFrom = std::nullopt;
  std::optional<std::size_t> readerGoneAfter = std::nullopt;
  std::optional<std::size_t> largestWrite = std::nullopt;
  int processor = 0;  // -1: a host that gives the run one processor
};

void PrintTo(const Scene& setup, std::ostream* out) { *out << setup.name; }

struct Result {
  int status = -1;
  std::string output;
  std::string errors;
  std::optional<std::string> destination;
  std::map<Device, std::string> devices;
  std::string terminalFile;
  std::size_t openHandles = 0;
  std::map<Call, int> calls;
  bool secondThread = false;  // a second thread wrote
  bool operator==(const Result&) const = default;
};

// Gathered, each full block written by a second thread from the first on.
TransferSizes WrittenBehind() {
  TransferSizes sizes;
  sizes.writeBehindFrom = 1;
  return sizes;
}

Result RunScene(const Scene& setup, const TransferSizes& sizes) {
  FakePlatform fake;
  fake.arguments = setup.arguments;
  fake.outputIsConsole = setup.outputIsConsole;
  fake.AddFile(kSource, *setup.source)->characterDevice = setup.pipedSource;
  if (setup.oldDestination) fake.AddFile(kDestination, *setup.oldDestination);
  const auto terminal = fake.AddFile(kTerminalFile, "");
  terminal->characterDevice = true;
  terminal->terminal = true;
  fake.diskCapacity = setup.diskCapacity;
  if (fake.diskCapacity) *fake.diskCapacity += setup.source->size();
  fake.deviceRoom = setup.deviceRoom;
  fake.faults = setup.faults;
  fake.processor = setup.processor;
  Medium medium(fake);
  medium.unreadableFrom = setup.unreadableFrom;
  medium.unwritableFrom = setup.unwritableFrom;
  medium.readerGoneAfter = setup.readerGoneAfter;
  medium.largestWrite = setup.largestWrite;
  Result result;
  result.status = RunProgram(medium, sizes);
  result.output = fake.output;
  result.errors = fake.errors;
  if (fake.HasFile(kDestination)) result.destination = fake.FileBytes(kDestination);
  result.devices = fake.deviceOutput;
  result.terminalFile = terminal->bytes;
  result.openHandles = fake.OpenHandles();
  result.secondThread = fake.keptOff.has_value();
  // Not the size of the source either: its check at the end of the
  // conversion may come before the last gathered block meets a failure.
  for (Call call : {Call::kOpen, Call::kCreate, Call::kOpenDevice, Call::kClose, Call::kSetRaw, Call::kTruncate,
                    Call::kLock, Call::kCreateTemporary}) {
    result.calls[call] = fake.CallCount(call);
  }
  return result;
}

// Paragraphs of every length from none to a few write-outs (or, for small
// blocks, up to 90 bytes), some with 0x1A and line-end bytes in them, past
// several gathered blocks.
std::string MakeLargeSource(std::size_t longest) {
  std::string source = cases::Header();
  std::uint32_t state = 12345;
  while (source.size() < kLargeSize) {
    state = state * 1103515245U + 12345U;
    const std::size_t length = (state >> 8) % ((state >> 4) % 7 == 0 ? longest : 90);
    for (std::size_t i = 0; i < length; ++i) source += static_cast<char>('a' + (i + length) % 26);
    if (length > 3 && (state >> 12) % 5 == 0) source[source.size() - 2] = '\x1A';
    if (length > 3 && (state >> 14) % 9 == 0) source[source.size() - 3] = '\n';
    source += '\x06';
  }
  return source + "\x01" "after\x06";
}

// Made once for all the scenes that use it.
const Text& LargeSource(std::size_t longest = 1000) {
  static const Text paragraphs = Shared(MakeLargeSource(1000));
  static const Text shortParagraphs = Shared(MakeLargeSource(90));
  return longest == 1000 ? paragraphs : shortParagraphs;
}

std::vector<std::string> Arguments(const std::optional<int>& bufferSize, const std::string& destination,
                                   bool utf8 = false) {
  std::vector<std::string> arguments;
  if (utf8) arguments.push_back("--utf8");
  if (bufferSize) arguments.push_back("/B" + std::to_string(*bufferSize));
  arguments.push_back("SRC.OPL");
  arguments.push_back(destination);
  return arguments;
}

std::vector<Scene> Conversions() {
  std::vector<Scene> setups;
  struct Conversion {
    std::string name;
    Text source;
    std::optional<int> bufferSize;
  };
  std::vector<Conversion> all;
  for (const auto& group : {cases::BlockSizeCases(), cases::EdgeCases(), cases::StallCases()}) {
    for (const cases::ConversionCase& c : group) all.push_back({c.name, Shared(c.source), c.bufferSize});
  }
  all.push_back({"Large", LargeSource(), std::nullopt});
  all.push_back({"LargeInBlocksOf100", LargeSource(90), 100});
  all.push_back({"LargeInBlocksOf32767", LargeSource(), 32767});
  for (const Conversion& c : all) {
    const std::string& name = c.name;
    setups.push_back({name + "ToANewFile", c.source, Arguments(c.bufferSize, "DST.TXT")});
    setups.push_back({name + "OverALongerFile", c.source, Arguments(c.bufferSize, "DST.TXT"), std::string(3000, 'O')});
    setups.push_back({name + "InUtf8", c.source, Arguments(c.bufferSize, "DST.TXT", true)});
    setups.push_back({name + "FromAPipe", c.source, Arguments(c.bufferSize, "DST.TXT"), std::nullopt, true});
    for (const char* device : {"CONS:", "SCRN:", "COM1:", "LPT1:", "\\DEV\\TTY"}) {
      Scene setup{name + "To" + device, c.source, Arguments(c.bufferSize, device)};
      setups.push_back(setup);
    }
    Scene console{name + "ToTheConsoleOnATerminal", c.source, Arguments(c.bufferSize, "CONS:")};
    console.outputIsConsole = true;
    setups.push_back(console);
  }
  return setups;
}

std::vector<Scene> MediumFailures() {
  std::vector<Scene> setups;
  const Text& large = LargeSource();
  for (const std::size_t room : {0UL, 1UL, 511UL, 512UL, 513UL, 4096UL, 65535UL, 65536UL, 65537UL, 100000UL,
                                 131072UL, 150001UL}) {
    Scene full{"DiskFullAfter" + std::to_string(room), large, Arguments(std::nullopt, "DST.TXT")};
    full.diskCapacity = room;
    setups.push_back(full);
    full.name += "OverAnOldFile";
    full.oldDestination = std::string(3000, 'O');
    setups.push_back(full);
    Scene device{"ConsoleFullAfter" + std::to_string(room), large, Arguments(std::nullopt, "CONS:")};
    device.deviceRoom[Device::kConsole] = room;
    setups.push_back(device);
    Scene printer{"PrinterFullAfter" + std::to_string(room), large, Arguments(std::nullopt, "LPT1:")};
    printer.deviceRoom[Device::kLpt1] = room;
    setups.push_back(printer);
  }
  for (const std::size_t largest : {512UL, 4096UL, 65535UL}) {
    for (const char* destination : {"DST.TXT", "CONS:"}) {
      Scene partial{std::string("WritesTakenUpTo") + std::to_string(largest) + "To" + destination, large,
                    Arguments(std::nullopt, destination)};
      partial.largestWrite = largest;
      setups.push_back(partial);
      partial.name += "OnAFillingDisk";
      partial.diskCapacity = 100000;
      setups.push_back(partial);
    }
  }
  for (const std::int64_t at : {0L, 38L, 1000L, 65536L, 70000L, 140000L, 159000L}) {
    for (const std::optional<int> block : {std::optional<int>{}, std::optional<int>{100}, std::optional<int>{20000}}) {
      Scene unreadable{"UnreadableFrom" + std::to_string(at) + "InBlocksOf" + std::to_string(block.value_or(1024)),
                       block == 100 ? LargeSource(90) : large, Arguments(block, "DST.TXT")};
      unreadable.unreadableFrom = at;
      setups.push_back(unreadable);
    }
    Scene gone{"ReaderGoneAfter" + std::to_string(at), large, Arguments(std::nullopt, "CONS:")};
    gone.readerGoneAfter = static_cast<std::size_t>(at);
    setups.push_back(gone);
  }
  return setups;
}

// A refusal at each call whose count the transfer sizes leave alone.
std::vector<Scene> CallFailures() {
  const std::vector<std::pair<const char*, Refusal>> refusals = {
      {"GeneralFailure", {DosError::kGeneralFailure}},
      {"Sharing", {DosError::kAccessDenied, ExtendedReason::kSharingViolation}},
      {"WriteProtected", {DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kWriteProtected}},
      {"NotReady", {DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kNotReady}},
  };
  std::vector<Scene> setups;
  const Text& large = LargeSource();
  for (const char* destination : {"DST.TXT", "CONS:"}) {
    for (Call call : {Call::kOpen, Call::kCreate, Call::kOpenDevice, Call::kClose, Call::kSize, Call::kLock,
                      Call::kSetRaw}) {
      for (int occurrence = 1; occurrence <= 4; ++occurrence) {
        for (const auto& [name, refusal] : refusals) {
          Scene setup{std::string("Call") + std::to_string(static_cast<int>(call)) + "No" + std::to_string(occurrence) +
                          name + "To" + destination,
                      large, Arguments(std::nullopt, destination)};
          setup.faults = {{call, occurrence, refusal, std::nullopt}};
          setups.push_back(setup);
        }
      }
    }
  }
  return setups;
}

class GatheringDifferentialTest : public testing::TestWithParam<Scene> {};

TEST_P(GatheringDifferentialTest, SameConsoleStatusAndDestination) {
  const Scene& setup = GetParam();
  const Result reference = RunScene(setup, kDosTransfers);
  const Result gathered = RunScene(setup, TransferSizes{});
  Result behind = RunScene(setup, WrittenBehind());
  if (setup.name.rfind("Large", 0) == 0) {
    EXPECT_EQ(reference.status, 0) << reference.errors;
  }
  // Every large output but a terminal's, whose lines go as they end.
  const bool large = setup.name.rfind("Large", 0) == 0;
  if (large && setup.name.find("Terminal") == std::string::npos && setup.name.find("TTY") == std::string::npos) {
    EXPECT_TRUE(behind.secondThread) << "the second thread wrote";
  }
  EXPECT_FALSE(gathered.secondThread) << "no second thread for 160 KB";
  behind.secondThread = false;
  EXPECT_TRUE(behind == gathered) << "the second thread changes nothing: status " << behind.status << " against "
                                  << gathered.status << ", errors " << behind.errors << " against " << gathered.errors;
  EXPECT_EQ(gathered.status, reference.status);
  EXPECT_EQ(gathered.errors, reference.errors);
  EXPECT_EQ(gathered.openHandles, 0U);
  EXPECT_EQ(reference.openHandles, 0U);
  EXPECT_EQ(gathered.calls, reference.calls) << "the calls the sizes leave alone are the same";
  if (setup.readerGoneAfter) {
    // Nobody reads what either run sent after the reader went.
    EXPECT_EQ(gathered.output, reference.output.substr(0, gathered.output.size()));
    return;
  }
  EXPECT_EQ(gathered.output, reference.output);
  EXPECT_EQ(gathered.devices, reference.devices);
  EXPECT_EQ(gathered.terminalFile, reference.terminalFile);
  EXPECT_EQ(gathered.destination, reference.destination);
}

std::string Name(const testing::TestParamInfo<Scene>& info) {
  std::string name;
  for (char byte : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(byte))) name += byte;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Conversions, GatheringDifferentialTest, testing::ValuesIn(Conversions()), Name);
INSTANTIATE_TEST_SUITE_P(MediumFailures, GatheringDifferentialTest, testing::ValuesIn(MediumFailures()), Name);
INSTANTIATE_TEST_SUITE_P(CallFailures, GatheringDifferentialTest, testing::ValuesIn(CallFailures()), Name);

// A write the medium refuses outright loses the whole gathered block: the
// status and the message are the same, and the destination ends at a whole
// line no more than one gathered block earlier.
// A medium so slow that the first thread sleeps while the second writes:
// the run goes back to writing on the first, and leaves the same.
TEST(GatheringDifferential, ASlowMediumGoesBackToOneThread) {
  std::string source = cases::Header();
  while (source.size() < 1500000) source += "a slow medium's line\x06";
  source += '\x01';
  FakePlatform fake;
  fake.arguments = Arguments(std::nullopt, "DST.TXT");
  fake.AddFile(kSource, source);
  Medium medium(fake);
  medium.writeTime = std::chrono::milliseconds(2);
  ASSERT_EQ(RunProgram(medium, WrittenBehind()), 0) << fake.errors;
  FakePlatform alone;
  alone.arguments = fake.arguments;
  alone.AddFile(kSource, source);
  ASSERT_EQ(RunProgram(alone, TransferSizes{}), 0);
  EXPECT_EQ(fake.FileBytes(kDestination), alone.FileBytes(kDestination));
  // Blocks from the second thread, then the rest from the first again (a
  // run that stayed with the second has the first write its last block
  // alone, at the close).
  const std::thread::id first = std::this_thread::get_id();
  ASSERT_GT(medium.writers.size(), 20U);
  EXPECT_NE(medium.writers[1], first);
  EXPECT_GT(std::count(medium.writers.begin(), medium.writers.end(), first), 5);
}

// Where the run may use one processor, a second thread would only take
// turns with the first: none is started, and nothing else changes.
TEST(GatheringDifferential, OneProcessorStartsNoSecondThread) {
  for (const char* destination : {"DST.TXT", "CONS:"}) {
    SCOPED_TRACE(destination);
    Scene setup{"OneProcessor", LargeSource(), Arguments(std::nullopt, destination)};
    setup.processor = -1;
    const Result alone = RunScene(setup, WrittenBehind());
    EXPECT_FALSE(alone.secondThread);
    EXPECT_TRUE(alone == RunScene(setup, TransferSizes{}));
  }
}

TEST(GatheringDifferential, ARefusedWriteLosesNoMoreThanOneGatheredBlock) {
  const Text& large = LargeSource();
  for (const std::int64_t at : {0L, 700L, 65536L, 65537L, 100000L, 150000L}) {
    SCOPED_TRACE(at);
    Scene setup{"Unwritable", large, Arguments(std::nullopt, "DST.TXT")};
    setup.unwritableFrom = at;
    const Result reference = RunScene(setup, kDosTransfers);
    const Result gathered = RunScene(setup, TransferSizes{});
    Result behind = RunScene(setup, WrittenBehind());
    behind.secondThread = false;
    EXPECT_TRUE(behind == gathered);
    EXPECT_EQ(gathered.status, reference.status);
    EXPECT_NE(gathered.status, 0);
    EXPECT_EQ(gathered.errors, reference.errors);
    ASSERT_TRUE(reference.destination && gathered.destination);
    const std::string& kept = *gathered.destination;
    EXPECT_EQ(kept, reference.destination->substr(0, kept.size()));
    EXPECT_LE(reference.destination->size() - kept.size(), TransferSizes{}.diskWrite + 1500 + 2);
    EXPECT_TRUE(kept.empty() || kept.back() == '\n');
  }
}

}  // namespace
}  // namespace gleantxt
