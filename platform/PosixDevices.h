#pragma once
// The devices of the DOS names on POSIX, and the unnamed temporary file:
// what the platform does with them, cut out of the calls that need a real
// port or a kernel without unnamed files, so that every case is checked in
// a table.

#include <sys/types.h>
#include <fcntl.h>
#include <termios.h>

#include <string>

#include "platform/Platform.h"

namespace gleantxt {

// The node a serial port or a printer of the DOS names opens; nothing for
// any other device.
const char* PosixDeviceNode(Device device);

// Makes a line raw and gives it the settings asked for; an unset setting
// keeps the line's own. A speed the host lacks is the fastest it has.
void SetSerialLine(termios& line, const SerialSettings& serial);

using UnnamedOpen = int (*)(const char* path, int flags, ...);

// A new, empty file without a name in the folder, open for reading and
// writing: an O_TMPFILE one, or, where the kernel or the file system has
// none, a named one unlinked at once, which is gone with its descriptor just
// the same.
Outcome<Handle> CreateUnnamedFile(const std::string& folder, UnnamedOpen openUnnamed = ::open);

}  // namespace gleantxt
