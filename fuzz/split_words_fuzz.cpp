// SplitWords on any tail and limit, against a plain tokenisation: the words
// are the runs between blanks and tabs, at most the limit of them (and never
// more than the 15 slots), upper-cased a to z only, as typed in the second
// form, and every slot above the count empty.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/SplitWords.h"

namespace {

[[noreturn]] void Fail(const char* what, int slot) {
  std::fprintf(stderr, "%s (slot %d)\n", what, slot);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Limits from -8 to 23, around the 10 the driver passes and the 15 slots.
  const auto limit = static_cast<std::int16_t>(static_cast<int>(data[0] % 32U) - 8);
  const std::string_view tail(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> tokens;
  bool inWord = false;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      inWord = false;
      continue;
    }
    if (!inWord) tokens.emplace_back();
    inWord = true;
    tokens.back() += c;
  }
  const int kept = static_cast<int>(std::min<std::size_t>(tokens.size(), static_cast<std::size_t>(std::max(0, std::min<int>(limit, gleantxt::kWordSlots)))));

  gleantxt::WordList words;
  gleantxt::SplitWords(tail, limit, words);
  if (words.WordCount != kept) Fail("word count", words.WordCount);
  for (int slot = 1; slot <= gleantxt::kWordSlots; ++slot) {
    if (slot > kept) {
      if (!words.Word(slot).empty() || !words.Typed(slot).empty()) Fail("slot above the count not empty", slot);
      continue;
    }
    const std::string& typed = tokens[static_cast<std::size_t>(slot - 1)];
    if (words.Typed(slot) != typed) Fail("typed word", slot);
    std::string upper = typed;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (words.Word(slot) != upper) Fail("upper-case word", slot);
  }
  return 0;
}
