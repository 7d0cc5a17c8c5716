// The /B number read the way BASIC reads one: its value, or the code of why
// it is none.

#include "driver/ReadBNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "errors/Failure.h"

namespace gleantxt {
namespace {

// A type of its own keeps an expected error apart from an expected number: Fails{6} is error code
// 6, std::int16_t{6} would be the value 6.
struct Fails {
  ErrorCode code;
};

struct BCase {
  std::string rest;  // the bytes after "/B", upper case as the splitter leaves them
  std::variant<std::int16_t, Fails> expected;
};

// Puts the switch back in front, so a failure shows the argument as a whole, "/B1.5%" for example.
void PrintTo(const BCase& c, std::ostream* out) { *out << "/B" << c.rest; }

// GoogleTest allows only letters, digits and underscores in these names, so any other byte becomes
// an x. The index keeps them unique, since "100%" and "100#" both end in "100x". "1E+2", at index
// 12, becomes "Case12_1Ex2", and the empty text "Case0_".
std::string PrintCase(const testing::TestParamInfo<BCase>& info) {
  std::string name = "Case" + std::to_string(info.index) + "_";
  for (char byte : info.param.rest) {
    const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z');
    name += plain ? std::string(1, byte) : "x";
  }
  return name;
}

class ReadBNumberTest : public testing::TestWithParam<BCase> {};

// Both results start empty, and a call fills one of them: the value on a return, the code on a
// Failure. An exception of another type is not caught here and fails the test through GoogleTest.
TEST_P(ReadBNumberTest, GivesTheValueOrTheErrorCode) {
  const BCase& c = GetParam();
  // Optional, because 0 is a valid result and could not stand for "no value".
  std::optional<std::int16_t> value;
  std::optional<ErrorCode> raised;
  try {
    value = ReadBNumber(c.rest);
  } catch (const Failure& failure) {
    raised = failure.code;
  }
  // get_if gives a null pointer when the row holds a number, which selects the other branch.
  if (const auto* fails = std::get_if<Fails>(&c.expected)) {
    // An empty optional never equals a code, so a call that returns a number where an error is due
    // fails here too, and the message shows that number.
    EXPECT_EQ(raised, fails->code) << "rest \"" << c.rest << "\" gave " << (value ? std::to_string(*value) : "a failure");
  } else {
    EXPECT_EQ(raised, std::nullopt) << "rest \"" << c.rest << "\"";
    EXPECT_EQ(value, std::get<std::int16_t>(c.expected)) << "rest \"" << c.rest << "\"";
  }
}

// Rounding comes before the range check: "-32768.5" goes to the even -32768 and fits, while
// "32767.5" goes to 32768 and gives code 6. A type character adds a check of its own: "32768%"
// gives 13, "40000&" passes as a 32-bit number but gives 6 for the 16-bit result. "&HFFFF" is read
// in 16 bits as -1, but "&HFFFF&" is 65535 and overflows.
INSTANTIATE_TEST_SUITE_P(
    Rests, ReadBNumberTest,
    testing::Values(
        // No number at all reads as 0: /B alone, /BUFFER.
        BCase{"", std::int16_t{0}}, BCase{"UFFER", std::int16_t{0}}, BCase{"%", std::int16_t{0}},
        BCase{"#", std::int16_t{0}}, BCase{"-", std::int16_t{0}},
        // Decimal form: the first byte that does not fit ends the number.
        BCase{"512", std::int16_t{512}}, BCase{"2048X", std::int16_t{2048}}, BCase{"1.2.3", std::int16_t{1}},
        BCase{"1+3", std::int16_t{1}}, BCase{"1E3", std::int16_t{1000}}, BCase{"1D3", std::int16_t{1000}},
        BCase{"1E", std::int16_t{1}}, BCase{"1E+2", std::int16_t{100}}, BCase{"25E-1", std::int16_t{2}},
        BCase{".5", std::int16_t{0}}, BCase{"+7", std::int16_t{7}}, BCase{"-5", std::int16_t{-5}},
        BCase{"32767", std::int16_t{32767}}, BCase{"-32768", std::int16_t{-32768}},
        // Rounding: halves to the even neighbour.
        BCase{"1024.5", std::int16_t{1024}}, BCase{"1025.5", std::int16_t{1026}}, BCase{"0.5", std::int16_t{0}},
        BCase{"-2.5", std::int16_t{-2}}, BCase{"1.5", std::int16_t{2}}, BCase{"-0.5", std::int16_t{0}},
        BCase{"32767.4", std::int16_t{32767}}, BCase{"-32768.5", std::int16_t{-32768}},
        BCase{"-32768.6", Fails{6}},
        // Whatever does not round into 16 bits overflows, however large.
        BCase{"32767.5", Fails{6}}, BCase{"32768", Fails{6}}, BCase{"-32769", Fails{6}},
        BCase{"40000", Fails{6}}, BCase{"4E4", Fails{6}}, BCase{"1E400", Fails{6}},
        BCase{"-1E400", Fails{6}}, BCase{"99999999999999999999999", Fails{6}},
        // Hexadecimal and octal forms with their 16-bit and 32-bit readings.
        BCase{"&H400", std::int16_t{1024}}, BCase{"&H7FFF", std::int16_t{32767}},
        BCase{"&H8000", std::int16_t{-32768}}, BCase{"&HFFFF", std::int16_t{-1}},
        BCase{"&H10000", Fails{6}}, BCase{"&HFFFFFFFF", std::int16_t{-1}},
        BCase{"&HFFFF8000", std::int16_t{-32768}}, BCase{"&H-1", std::int16_t{-1}},
        BCase{"&H-8000", std::int16_t{-32768}}, BCase{"&H+400", std::int16_t{1024}},
        BCase{"&H40G", std::int16_t{64}}, BCase{"&H", std::int16_t{0}}, BCase{"&HG", std::int16_t{0}},
        BCase{"&O17", std::int16_t{15}}, BCase{"&17", std::int16_t{15}}, BCase{"&O8", std::int16_t{0}},
        BCase{"&177777", std::int16_t{-1}}, BCase{"&-10", std::int16_t{-8}}, BCase{"&", std::int16_t{0}},
        // Digits beyond 32 bits overflow like any other number out of range.
        BCase{"&H100000000", Fails{6}},
        // Type characters.
        BCase{"100%", std::int16_t{100}}, BCase{"100#", std::int16_t{100}}, BCase{"100!", std::int16_t{100}},
        BCase{"1.5#", std::int16_t{2}}, BCase{"32767%", std::int16_t{32767}},
        BCase{"-32768%", std::int16_t{-32768}}, BCase{"1.5%", Fails{13}}, BCase{"1E2%", Fails{13}},
        BCase{"32768%", Fails{13}}, BCase{"40000&", Fails{6}}, BCase{"1.5&", Fails{13}},
        BCase{"3000000000&", Fails{13}}, BCase{"&HFFFF%", std::int16_t{-1}}, BCase{"&H10000%", Fails{13}},
        BCase{"&HFFFF&", Fails{6}}, BCase{"&H7FFF&", std::int16_t{32767}}, BCase{"&HFFFFFFFF&", std::int16_t{-1}},
        BCase{"100%X", std::int16_t{100}}),
    PrintCase);

}  // namespace
}  // namespace gleantxt
