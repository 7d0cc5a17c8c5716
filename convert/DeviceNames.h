#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

enum class DeviceKind { kKeyboard, kScreen, kConsole, kCom1, kCom2, kLpt1, kLpt2, kLpt3, kPipe };

struct DeviceName {
  DeviceKind kind;
  std::string_view options;  // the bytes after the colon
};

// A word of at least five bytes whose fifth is ':' and whose first four name a
// device. Anything else, the host's own device names included, is a file name.
std::optional<DeviceName> FindDeviceName(std::string_view word);

// "speed,parity,data bits,stop bits", each part optional; raises 64 for
// anything else, naming the device word.
SerialSettings ReadSerialOptions(std::string_view options, std::string_view word);

// Empty or BIN; raises 64 for anything else, naming the device word.
void CheckPrinterOptions(std::string_view options, std::string_view word);

}  // namespace gleantxt
