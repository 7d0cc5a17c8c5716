/*
 * Splits a device word such as "com1:9600,N" into a device and its options, then checks those
 * options by the kind of device. FindDeviceName comes first, and the options it returns go to
 * ReadSerialOptions or CheckPrinterOptions. Both take the full word as well, only to name it in
 * the error they raise. No state is kept between calls.
 */
#include "convert/DeviceNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "errors/Failure.h"
#include "platform/AsciiCase.h"

namespace gleantxt {

namespace {


// The names must be four upper-case characters, as they are compared with the word's first four
// bytes after upper-casing.
constexpr std::array<std::pair<std::string_view, DeviceKind>, 9> kDevices = {{
    {"KYBD", DeviceKind::kKeyboard},
    {"SCRN", DeviceKind::kScreen},
    {"CONS", DeviceKind::kConsole},
    {"COM1", DeviceKind::kCom1},
    {"COM2", DeviceKind::kCom2},
    {"LPT1", DeviceKind::kLpt1},
    {"LPT2", DeviceKind::kLpt2},
    {"LPT3", DeviceKind::kLpt3},
    {"PIPE", DeviceKind::kPipe},
}};

constexpr std::array kBaudRates = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The whole field must be a number: "9600x" stops before its end and gives nothing, as do a
// leading space or plus sign and a value too large for int.
std::optional<int> ReadNumber(std::string_view field) {
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<DeviceName> FindDeviceName(std::string_view word) {
  if (word.size() < 5 || word[4] != ':') return std::nullopt;
  std::string name(word.substr(0, 4));
  for (char& byte : name) byte = UpperCase(byte);
  for (const auto& [text, kind] : kDevices) {
    // The options are a view into the caller's word, so that text must outlive the result. "COM1:"
    // gives empty options.
    if (name == text) return DeviceName{kind, word.substr(5)};
  }
  return std::nullopt;
}

// An empty part leaves its setting untouched but still counts as a field: "9600,,8" sets baud to
// 9600, skips parity and sets dataBits to 8.
SerialSettings ReadSerialOptions(std::string_view options, std::string_view word) {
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
            RaiseError(code::kBadFileName, word);
          }
          settings.baud = number;
          break;
        case 1:
          if (part.size() != 1 || std::string_view("NEOMS").find(UpperCase(part[0])) == std::string_view::npos) {
            RaiseError(code::kBadFileName, word);
          }
          settings.parity = UpperCase(part[0]);
          break;
        case 2:
          if (!number || *number < 5 || *number > 8) RaiseError(code::kBadFileName, word);
          settings.dataBits = number;
          break;
        case 3:
          if (!number || *number < 1 || *number > 2) RaiseError(code::kBadFileName, word);
          settings.stopBits = number;
          break;
        default:
          RaiseError(code::kBadFileName, word);
      }
    }
    if (comma == std::string_view::npos) return settings;
    options.remove_prefix(comma + 1);
    // A fourth comma is refused even with nothing after it.
    if (++field > 3) RaiseError(code::kBadFileName, word);
  }
}

void CheckPrinterOptions(std::string_view options, std::string_view word) {
  if (options.empty()) return;
  if (options.size() == 3 && UpperCase(options[0]) == 'B' && UpperCase(options[1]) == 'I' &&
      UpperCase(options[2]) == 'N') {
    return;
  }
  RaiseError(code::kBadFileName, word);
}

}  // namespace gleantxt
