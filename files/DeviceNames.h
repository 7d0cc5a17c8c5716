#pragma once

#include <optional>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

struct DeviceName {
  Device device;
  std::string_view options;  // the bytes after the colon
};

// A word of at least five bytes whose fifth is ':' and whose first four name a
// device. Anything else, the host's own device names included, is a file name.
std::optional<DeviceName> FindDeviceName(std::string_view word);

// "-", the word of today's tools for the standard streams: standard input as
// the source, standard output as the destination. Unlike CONS:, a device of
// the DOS tool's, it gets every byte a disk file would. A file of that name
// is reached as ./-.
inline bool IsStandardStream(std::string_view word) { return word == "-"; }
inline constexpr DeviceName kStandardInput{Device::kStandardInput, {}};
inline constexpr DeviceName kStandardOutput{Device::kConsole, {}};

bool IsSerial(Device device);
bool IsPrinter(Device device);

// "speed,parity,data bits,stop bits", each part optional; nothing when the
// options are anything else.
std::optional<SerialSettings> ReadSerialOptions(std::string_view options);

// Empty or BIN, in any letter case.
bool PrinterOptionsValid(std::string_view options);

}  // namespace gleantxt
