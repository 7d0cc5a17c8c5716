// The POSIX side of the DOS devices and of the unnamed temporary file: which
// node each port and printer opens, the line settings a serial port is
// given, and the named file that stands in where the kernel has no unnamed
// ones.
#ifndef _WIN32

#include "platform/PosixDevices.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace gleantxt {
namespace {

TEST(PosixDeviceNodeTest, EachPortAndPrinterHasItsNode) {
  const std::pair<Device, const char*> nodes[] = {
      {Device::kCom1, "/dev/ttyS0"}, {Device::kCom2, "/dev/ttyS1"}, {Device::kLpt1, "/dev/lp0"},
      {Device::kLpt2, "/dev/lp1"},   {Device::kLpt3, "/dev/lp2"},
  };
  for (const auto& [device, node] : nodes) EXPECT_STREQ(PosixDeviceNode(device), node);
  for (const Device other : {Device::kKeyboard, Device::kScreen, Device::kConsole, Device::kPipe}) {
    EXPECT_EQ(PosixDeviceNode(other), nullptr);
  }
}

struct SerialCase {
  const char* name;
  SerialSettings serial;
  speed_t speed;       // 0: the line's own
  tcflag_t size;       // CS5 to CS8
  tcflag_t parity;     // of PARENB | PARODD | CMSPAR
  bool twoStopBits;
};

void PrintTo(const SerialCase& c, std::ostream* out) { *out << c.name; }

class SerialLineTest : public testing::TestWithParam<SerialCase> {};

// Starts from a line of 2400 baud, 7 bits, odd parity and two stop bits, so
// that an unset setting shows as the line's own.
TEST_P(SerialLineTest, GetsTheSettingsAskedForAndKeepsTheOthers) {
  const SerialCase& c = GetParam();
  termios line{};
  line.c_cflag = CS7 | PARENB | PARODD | CSTOPB;
  line.c_lflag = ICANON | ECHO;
  cfsetispeed(&line, B2400);
  cfsetospeed(&line, B2400);
  SetSerialLine(line, c.serial);

  EXPECT_EQ(cfgetospeed(&line), c.speed == 0 ? B2400 : c.speed);
  EXPECT_EQ(cfgetispeed(&line), c.speed == 0 ? B2400 : c.speed);
  EXPECT_EQ(line.c_cflag & CSIZE, c.size);
  // Without PARENB the other parity bits mean nothing.
  const tcflag_t parity = (line.c_cflag & PARENB) != 0 ? line.c_cflag & (PARENB | PARODD | CMSPAR) : 0;
  EXPECT_EQ(parity, c.parity);
  EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStopBits);
  // Raw, and a port without carrier is still read and written.
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0U);
  EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
}

SerialSettings Settings(std::optional<int> baud, std::optional<char> parity, std::optional<int> dataBits,
                        std::optional<int> stopBits) {
  return SerialSettings{baud, parity, dataBits, stopBits};
}

INSTANTIATE_TEST_SUITE_P(
    Options, SerialLineTest,
    testing::Values(
        // cfmakeraw makes a line 8 bits without parity: that is the raw line's own.
        SerialCase{"Nothing", Settings({}, {}, {}, {}), 0, CS8, 0, true},
        SerialCase{"Speed9600", Settings(9600, {}, {}, {}), B9600, CS8, 0, true},
        SerialCase{"Speed110", Settings(110, {}, {}, {}), B110, CS8, 0, true},
        SerialCase{"SpeedTheHostLacks", Settings(50000, {}, {}, {}), B115200, CS8, 0, true},
        SerialCase{"EvenParity", Settings({}, 'E', {}, {}), 0, CS8, PARENB, true},
        SerialCase{"OddParity", Settings({}, 'O', {}, {}), 0, CS8, PARENB | PARODD, true},
        SerialCase{"MarkParity", Settings({}, 'M', {}, {}), 0, CS8, PARENB | PARODD | CMSPAR, true},
        SerialCase{"SpaceParity", Settings({}, 'S', {}, {}), 0, CS8, PARENB | CMSPAR, true},
        SerialCase{"NoParity", Settings({}, 'N', {}, {}), 0, CS8, 0, true},
        SerialCase{"FiveBits", Settings({}, {}, 5, {}), 0, CS5, 0, true},
        SerialCase{"SixBits", Settings({}, {}, 6, {}), 0, CS6, 0, true},
        SerialCase{"SevenBits", Settings({}, {}, 7, {}), 0, CS7, 0, true},
        SerialCase{"OneStopBit", Settings({}, {}, {}, 1), 0, CS8, 0, false},
        SerialCase{"All", Settings(19200, 'E', 7, 2), B19200, CS7, PARENB, true}),
    [](const testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

// A kernel or file system without O_TMPFILE.
int NoUnnamedFiles(const char*, int, ...) {
  errno = EOPNOTSUPP;
  return -1;
}

class UnnamedFileTest : public testing::Test {
 protected:
  bool FolderIsEmpty() const { return std::filesystem::is_empty(folder_); }

  const TempDir temp_;
  const std::string folder_ = temp_.path().string();
};

TEST_F(UnnamedFileTest, WithoutUnnamedFilesANamedOneIsMadeAndUnlinkedAtOnce) {
  for (const UnnamedOpen openUnnamed : {static_cast<UnnamedOpen>(::open), static_cast<UnnamedOpen>(NoUnnamedFiles)}) {
    const Outcome<Handle> made = CreateUnnamedFile(folder_, openUnnamed);
    ASSERT_TRUE(made.ok());
    // Nothing of it has a name, yet it is written and read back.
    EXPECT_TRUE(FolderIsEmpty());
    EXPECT_EQ(write(made.value(), "copy", 4), 4);
    char back[4] = {};
    EXPECT_EQ(pread(made.value(), back, sizeof back, 0), 4);
    EXPECT_EQ(std::string(back, 4), "copy");
    EXPECT_EQ(close(made.value()), 0);
    EXPECT_TRUE(FolderIsEmpty());
  }
}

TEST_F(UnnamedFileTest, AFolderThatIsNotThereIsAPathNotFoundEitherWay) {
  for (const UnnamedOpen openUnnamed : {static_cast<UnnamedOpen>(::open), static_cast<UnnamedOpen>(NoUnnamedFiles)}) {
    const Outcome<Handle> made = CreateUnnamedFile(folder_ + "/missing", openUnnamed);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.refusal().error, DosError::kPathNotFound);
  }
}

}  // namespace
}  // namespace gleantxt

#endif
