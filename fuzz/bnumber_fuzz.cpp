// The /B number reader against a reading of its own: a block size may only
// come from a number that rounds into -32768 to 32767, and a failure is
// only ever 6 (out of range) or 13 (a type mark the number does not fit).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "driver/ReadBNumber.h"
#include "errors/Failure.h"

namespace {

// On success the code stays 0; on failure the value is empty. Check's callers compare both fields,
// so two failures with different codes count as a difference.
struct Reading {
  std::optional<std::int16_t> value;  // nothing when it fails
  int code = 0;                       // the failure
};

// Turns a thrown Failure into a Reading so that both readers can be compared as plain values. An
// exception of another type is not caught here and ends the run.
Reading Read(std::string_view rest) {
  try {
    return {gleantxt::ReadBNumber(rest), 0};
  } catch (const gleantxt::Failure& failure) {
    return {std::nullopt, failure.code};
  }
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// What the number should read as, worked out from the written form.
Reading Reference(std::string_view rest) {
  double value = 0;
  bool whole = true;
  bool radix = false;
  std::size_t end = 0;
  std::uint32_t pattern = 0;

  if (!rest.empty() && rest[0] == '&') {
    radix = true;
    std::size_t at = 1;
    int base = 8;
    // A bare & means octal, just as &O does, so "&17" reads as 15.
    if (rest.size() > 1 && (rest[1] == 'H' || rest[1] == 'O')) {
      base = rest[1] == 'H' ? 16 : 8;
      at = 2;
    }
    bool minus = false;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) minus = rest[at++] == '-';
    std::uint64_t digits = 0;
    for (; at < rest.size(); ++at) {
      const char c = rest[at];
      int d = -1;
      if (Digit(c)) d = c - '0';
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      // A digit too large for the base ends the number instead of failing it: in "&18" the 8 is
      // left over and becomes the mark.
      if (d < 0 || d >= base) break;
      digits = digits * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      // Tested after each digit, so the total is at most 32 bits wide before the next step and the
      // 64-bit product cannot wrap.
      if (digits > 0xFFFFFFFFULL) return {std::nullopt, 6};
    }
    // A minus gives the 32-bit two's complement: "&H-1" becomes 0xFFFFFFFF. The mask brings minus
    // zero back to 0.
    pattern = static_cast<std::uint32_t>(minus ? (0x100000000ULL - digits) & 0xFFFFFFFFULL : digits);
    end = at;
  } else {
    // The longest prefix of the decimal form, rebuilt for strtod.
    std::string form;
    std::size_t at = 0;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) form += rest[at++];
    std::size_t mantissaDigits = 0;
    while (at < rest.size() && Digit(rest[at])) form += rest[at++], ++mantissaDigits;
    if (at < rest.size() && rest[at] == '.') {
      whole = false;
      form += rest[at++];
      while (at < rest.size() && Digit(rest[at])) form += rest[at++], ++mantissaDigits;
    }
    // The letter is consumed even when no digits follow, and the number no longer counts as whole.
    // "12E%" therefore has the value 12 and the mark %, and fails with 13. D is rewritten as e
    // because strtod does not know it.
    if (at < rest.size() && (rest[at] == 'E' || rest[at] == 'D')) {
      whole = false;
      ++at;
      std::string exponent = "e";
      if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) exponent += rest[at++];
      bool exponentDigits = false;
      while (at < rest.size() && Digit(rest[at])) exponent += rest[at++], exponentDigits = true;
      if (exponentDigits) form += exponent;
    }
    end = at;
    // Without a mantissa digit, as in "." or an empty text, the value stays 0 and is no failure.
    if (mantissaDigits > 0) value = std::strtod(form.c_str(), nullptr);
  }

  const char mark = end < rest.size() ? rest[end] : '\0';
  if (radix) {
    const bool upperClear = pattern <= 0xFFFFU;
    // Without the & mark, a pattern that fits 16 bits is read as a signed 16-bit number: "&HFFFF"
    // gives -1, but "&HFFFF&" gives 65535 and later fails with 6.
    if (mark != '&' && upperClear) {
      value = pattern >= 0x8000U ? static_cast<double>(pattern) - 65536.0 : static_cast<double>(pattern);
    } else {
      value = pattern >= 0x80000000U ? static_cast<double>(pattern) - 4294967296.0 : static_cast<double>(pattern);
    }
  }
  // The marks are tested before rounding and before the block size range, so "40000%" fails with
  // 13 while "40000" and "40000&" fail with 6.
  if (mark == '%' && !(whole && value >= -32768 && value <= 32767)) return {std::nullopt, 13};
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) return {std::nullopt, 13};

  // Halves go to the even neighbour.
  double rounded = std::floor(value);
  const double fraction = value - rounded;
  // 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, which is odd, so the result is -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0)) rounded += 1;
  // The range applies to the rounded number: 32767.5 becomes 32768 and fails, while -32768.5
  // becomes -32768 and passes. An infinity from strtod, as for "1E999", fails here too.
  if (!(rounded >= -32768 && rounded <= 32767)) return {std::nullopt, 6};
  return {static_cast<std::int16_t>(rounded), 0};
}

// Prints the input with unprintable bytes in hex, then aborts, which is how the fuzzer learns of a
// finding.
void Check(bool ok, const char* what, std::string_view rest, const Reading& got) {
  if (ok) return;
  std::fprintf(stderr, "%s for \"", what);
  for (unsigned char c : rest) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
  std::fprintf(stderr, "\": got %s %d\n", got.value ? "value" : "failure", got.value ? *got.value : got.code);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  const Reading got = Read(rest);
  Check(got.value.has_value() || got.code == 6 || got.code == 13, "failure other than 6 or 13", rest, got);

  const Reading expected = Reference(rest);
  Check(got.value == expected.value && got.code == expected.code, "reading differs from the reference", rest, got);

  // A byte that can continue no form never changes the reading.
  const Reading extended = Read(std::string(rest) + 'X');
  Check(extended.value == got.value && extended.code == got.code, "a trailing X changed the reading", rest, got);
  return 0;
}
