/*
 * Maps DOS serial and printer devices to host nodes, turns serial settings into termios flags and
 * makes nameless temporary files. SetSerialLine changes only the struct it is given, so its caller
 * reads that from the port first and applies it afterwards. CreateUnnamedFile hands its caller an
 * open descriptor to close.
 */
#include "platform/PosixDevices.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixError.h"

namespace gleantxt {

namespace {

speed_t SpeedFor(int baud) {
  switch (baud) {
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    // 115200 itself lands here, as does an unlisted rate such as 14400.
    default: return B115200;
  }
}

}  // namespace

const char* PosixDeviceNode(Device device) {
  switch (device) {
    case Device::kCom1: return "/dev/ttyS0";
    case Device::kCom2: return "/dev/ttyS1";
    case Device::kLpt1: return "/dev/lp0";
    case Device::kLpt2: return "/dev/lp1";
    case Device::kLpt3: return "/dev/lp2";
    default: return nullptr;
  }
}

void SetSerialLine(termios& line, const SerialSettings& serial) {
  // Must come first: it sets CS8 and clears PARENB, which would undo the choices below.
  cfmakeraw(&line);
  if (serial.baud) {
    cfsetispeed(&line, SpeedFor(*serial.baud));
    cfsetospeed(&line, SpeedFor(*serial.baud));
  }
  if (serial.dataBits) {
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    line.c_cflag |= *serial.dataBits == 5 ? CS5 : *serial.dataBits == 6 ? CS6 : *serial.dataBits == 7 ? CS7 : CS8;
  }
  if (serial.parity) {
    // PARODD or CMSPAR left from earlier use would turn 'E' into odd or space parity.
    line.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (*serial.parity) {
      case 'E': line.c_cflag |= PARENB; break;
      case 'O': line.c_cflag |= PARENB | PARODD; break;
      case 'M': line.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case 'S': line.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
  }
  if (serial.stopBits) {
    if (*serial.stopBits == 2) {
      line.c_cflag |= CSTOPB;
    } else {
      line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
  }
  line.c_cflag |= CLOCAL | CREAD;
}

Outcome<Handle> CreateUnnamedFile(const std::string& folder, UnnamedOpen openUnnamed) {
  // O_TMPFILE includes O_DIRECTORY, so a kernel that does not know it can answer EISDIR.
  const int unnamed = openUnnamed(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
  // A file system or kernel without unnamed files: a named one, unlinked at
  // once, is gone with its descriptor just the same.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    // ENOENT here means the folder is missing, hence kPathNotFound.
    return TranslateErrno(errno, PosixCall::kCreate, errno != ENOENT);
  }
  std::string name = folder + "/gleantxtXXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return TranslateErrno(errno, PosixCall::kCreate, errno != ENOENT);
  // mkostemp has put the real name into this string.
  unlink(name.c_str());
  return named;
}

}  // namespace gleantxt
