/*
 * Turns a fault met in a text into a Failure with its subject already worded: the character to
 * blame where there is one, the shown name, the line and the column.
 */
#include "errors/TextFaults.h"

#include <string>

namespace gleantxt {

namespace {

std::string Where(std::string_view shown, const TextFault& fault) {
  std::string where = std::string(shown) + ", line " + std::to_string(fault.line);
  // A column of 0 means there is none to tell.
  if (fault.column > 0) where += ", column " + std::to_string(fault.column);
  return where;
}

std::string CharacterName(char32_t character) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string digits;
  // The lowest four bits come first, hence the insert at the front; short values are padded to
  // four digits: 0x01 gives U+0001, 0x1F600 gives U+1F600.
  for (unsigned value = static_cast<unsigned>(character); value != 0 || digits.size() < 4; value >>= 4) {
    digits.insert(digits.begin(), kDigits[value & 0x0F]);
  }
  return "U+" + digits;
}

}  // namespace

Failure TextFaultFailure(const TextFault& fault, std::string_view shown, RaisePlace where) {
  switch (fault.kind) {
    case TextFault::Kind::kNotUtf8:
      return Failure{code::kNotUtf8, where, Where(shown, fault)};
    case TextFault::Kind::kNoByte:
      return Failure{code::kNoPsionCharacter, where, CharacterName(fault.character) + ", " + Where(shown, fault)};
    case TextFault::Kind::kTextEndFirst:
      return Failure{code::kNoPsionCharacter, where, CharacterName(0x01) + " at a line's start, " + Where(shown, fault)};
    case TextFault::Kind::kTooLong:
      break;
  }
  return Failure{code::kTextTooLong, where, Where(shown, fault)};
}

}  // namespace gleantxt
