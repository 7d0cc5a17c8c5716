/*
 * Tells device words from file names and reads the options typed after the colon. FindDeviceName
 * splits a word into its device and the raw option text; IsSerial and IsPrinter then tell whether
 * ReadSerialOptions or PrinterOptionsValid fits that text. The functions keep no state between
 * calls.
 */
#include "files/DeviceNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

constexpr std::array<std::pair<std::string_view, Device>, 9> kDevices = {{
    {"KYBD", Device::kKeyboard},
    {"SCRN", Device::kScreen},
    {"CONS", Device::kConsole},
    {"COM1", Device::kCom1},
    {"COM2", Device::kCom2},
    {"LPT1", Device::kLpt1},
    {"LPT2", Device::kLpt2},
    {"LPT3", Device::kLpt3},
    {"PIPE", Device::kPipe},
}};

constexpr std::array kBaudRates = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The number must fill the field: from_chars stops at the first byte that is no digit, so "96x"
// fails the check of end, and a value too large for an int fails by its error.
std::optional<int> ReadNumber(std::string_view field) {
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<DeviceName> FindDeviceName(std::string_view word) {
  if (word.size() < 5 || word[4] != ':') return std::nullopt;
  // Upper-cased, so that "com1:9600" gives kCom1 with "9600". The options are a view into word and
  // last no longer than its bytes.
  const std::string name = UpperCased(word.substr(0, 4));
  for (const auto& [text, device] : kDevices) {
    if (name == text) return DeviceName{device, word.substr(5)};
  }
  return std::nullopt;
}

bool IsSerial(Device device) { return device == Device::kCom1 || device == Device::kCom2; }

bool IsPrinter(Device device) {
  return device == Device::kLpt1 || device == Device::kLpt2 || device == Device::kLpt3;
}

// An empty part leaves its setting unset: ",e,7" gives no baud rate, parity 'E', 7 data bits and
// no stop bits. Empty options leave all four unset.
std::optional<SerialSettings> ReadSerialOptions(std::string_view options) {
  SerialSettings settings;
  int field = 0;
  while (true) {
    const std::size_t comma = options.find(',');
    const std::string_view part = options.substr(0, comma);
    if (!part.empty()) {
      const std::optional<int> number = ReadNumber(part);
      switch (field) {
        case 0:
          if (!number || std::find(kBaudRates.begin(), kBaudRates.end(), *number) == kBaudRates.end()) {
            return std::nullopt;
          }
          settings.baud = number;
          break;
        case 1:
          if (part.size() != 1 || std::string_view("NEOMS").find(UpperCase(part[0])) == std::string_view::npos) {
            return std::nullopt;
          }
          settings.parity = UpperCase(part[0]);
          break;
        case 2:
          if (!number || *number < 5 || *number > 8) return std::nullopt;
          settings.dataBits = number;
          break;
        case 3:
          if (!number || *number < 1 || *number > 2) return std::nullopt;
          settings.stopBits = number;
          break;
        default:
          return std::nullopt;
      }
    }
    if (comma == std::string_view::npos) return settings;
    options.remove_prefix(comma + 1);
    // A fourth comma is refused even with nothing after it, as in "9600,N,8,1,".
    if (++field > 3) return std::nullopt;
  }
}

bool PrinterOptionsValid(std::string_view options) {
  return options.empty() || (options.size() == 3 && UpperCase(options[0]) == 'B' &&
                             UpperCase(options[1]) == 'I' && UpperCase(options[2]) == 'N');
}

}  // namespace gleantxt
