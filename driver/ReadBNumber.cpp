#include "driver/ReadBNumber.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "errors/Failure.h"

namespace gleantxt {

namespace {


bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

struct Number {
  double value = 0;
  bool whole = true;       // written without a point or an exponent
  bool radix = false;      // an &H or &O (or bare &) number
  std::uint32_t bits = 0;  // the 32-bit pattern of a radix number
  std::size_t end = 0;     // index of the byte after the number
};

int DigitValue(char byte) {
  if (IsDigit(byte)) return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return 99;
}

Number ReadRadix(std::string_view rest) {
  Number number;
  number.radix = true;
  std::size_t at = 1;  // past the '&'
  unsigned base = 8;
  if (at < rest.size() && rest[at] == 'H') {
    base = 16;
    ++at;
  } else if (at < rest.size() && rest[at] == 'O') {
    ++at;
  }
  bool negative = false;
  if (at < rest.size() && (rest[at] == '-' || rest[at] == '+')) {
    negative = rest[at] == '-';
    ++at;
  }
  std::uint64_t value = 0;
  for (; at < rest.size() && DigitValue(rest[at]) < static_cast<int>(base); ++at) {
    value = value * base + static_cast<unsigned>(DigitValue(rest[at]));
    // Digits beyond 32 bits overflow, as any other number out of range does.
    if (value > std::numeric_limits<std::uint32_t>::max()) RaiseError(code::kOverflow);
  }
  number.bits = static_cast<std::uint32_t>(value);
  if (negative) number.bits = ~number.bits + 1U;
  number.end = at;
  return number;
}

Number ReadDecimal(std::string_view rest) {
  Number number;
  std::string text;  // the number in the form strtod takes
  std::size_t at = 0;
  if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) text += rest[at++];
  bool digits = false;
  for (; at < rest.size() && IsDigit(rest[at]); ++at) {
    text += rest[at];
    digits = true;
  }
  if (at < rest.size() && rest[at] == '.') {
    number.whole = false;
    text += rest[at++];
    for (; at < rest.size() && IsDigit(rest[at]); ++at) {
      text += rest[at];
      digits = true;
    }
  }
  if (at < rest.size() && (rest[at] == 'E' || rest[at] == 'D')) {
    number.whole = false;
    ++at;
    std::string exponent = "E";
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) exponent += rest[at++];
    bool exponentDigits = false;
    for (; at < rest.size() && IsDigit(rest[at]); ++at) {
      exponent += rest[at];
      exponentDigits = true;
    }
    // "1E" reads as 1: an exponent letter without digits adds nothing.
    if (exponentDigits) text += exponent;
  }
  number.end = at;
  if (digits) {
    errno = 0;
    // strtod with the "C" locale, which the program never changes: a point is
    // a point. It gives infinity beyond the range of reals, which then fails
    // the range test below.
    number.value = std::strtod(text.c_str(), nullptr);
  }
  return number;
}

bool WithinInt16(double value) { return value >= -32768.0 && value <= 32767.0; }

}  // namespace

std::int16_t ReadBNumber(std::string_view rest) {
  Number number;
  if (!rest.empty() && rest[0] == '&') {
    number = ReadRadix(rest);
  } else {
    number = ReadDecimal(rest);
  }

  const char mark = number.end < rest.size() ? rest[number.end] : '\0';
  if (number.radix) {
    // The 16-bit reading: a pattern whose upper half is clear is a signed
    // 16-bit number, so &HFFFF is -1. An '&' mark keeps the 32-bit value.
    if (mark != '&' && (number.bits >> 16) == 0) {
      number.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number.bits));
    } else {
      number.value = static_cast<std::int32_t>(number.bits);
    }
  }
  if (mark == '%' && !(number.whole && WithinInt16(number.value))) RaiseError(code::kTypeMismatch);
  if (mark == '&' && !(number.whole && number.value >= -2147483648.0 &&
                       number.value <= 2147483647.0)) {
    RaiseError(code::kTypeMismatch);
  }

  // nearbyint rounds in the current mode, which is to nearest, halves to even.
  const double rounded = std::nearbyint(number.value);
  if (!WithinInt16(rounded)) RaiseError(code::kOverflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace gleantxt
