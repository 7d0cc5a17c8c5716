#pragma once
// The words of a DOS-style command tail, one string for the whole command
// line, as SplitWords stores them. Today's hosts hand over arguments
// instead, and the driver takes those one word each (ArgumentWords).

#include <array>
#include <cstdint>
#include <string>

namespace gleantxt {

inline constexpr int kWordSlots = 15;

struct WordList {
  // Slots 1 to 15; slot 0 is unused so that word n is slots[n]. Words are
  // upper case, as every comparison and every message uses them.
  std::array<std::string, kWordSlots + 1> slots;
  // The same words as they were typed. A new file is created with the user's
  // case, which upper case would lose on a case-sensitive file system.
  std::array<std::string, kWordSlots + 1> typed;
  std::int16_t wordCount = 0;

  // A slot outside 1 to 15 reads as empty, as a slot above wordCount does.
  const std::string& Word(int number) const {
    if (!InRange(number)) return kEmpty;
    return slots[static_cast<std::size_t>(number)];
  }
  const std::string& Typed(int number) const {
    if (!InRange(number)) return kEmpty;
    return typed[static_cast<std::size_t>(number)];
  }

 private:
  static bool InRange(int number) { return number >= 1 && number <= kWordSlots; }
  static inline const std::string kEmpty;
};

}  // namespace gleantxt
