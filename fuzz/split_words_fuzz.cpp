// The two word readers on any input, against plain models.
//
// SplitWords on any tail and limit, against a plain tokenisation: the words
// are the runs between blanks and tabs, at most the limit of them (and never
// more than the 15 slots), upper-cased a to z only, as typed in the second
// form, and every slot above the count empty.
//
// ArgumentWords on the same bytes cut into arguments at each 0x00, as a
// host's argument vector would hand them over: one word for each argument
// that holds more than blanks and tabs, those trimmed from its ends and
// nothing else changed, blanks, quotes, slashes and "--" included, in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ArgumentWords.h"
#include "driver/SplitWords.h"

namespace {

[[noreturn]] void Fail(const char* what, int slot) {
  std::fprintf(stderr, "%s (slot %d)\n", what, slot);
  std::abort();
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void CheckSplitWords(std::int16_t limit, std::string_view tail) {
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
  if (words.wordCount != kept) Fail("word count", words.wordCount);
  for (int slot = 1; slot <= gleantxt::kWordSlots; ++slot) {
    if (slot > kept) {
      if (!words.Word(slot).empty() || !words.Typed(slot).empty()) Fail("slot above the count not empty", slot);
      continue;
    }
    const std::string& typed = tokens[static_cast<std::size_t>(slot - 1)];
    if (words.Typed(slot) != typed) Fail("typed word", slot);
    if (words.Word(slot) != Upper(typed)) Fail("upper-case word", slot);
  }
}

void CheckArgumentWords(std::string_view bytes) {
  std::vector<std::string> arguments(1);
  for (char c : bytes) {
    if (c == '\0') {
      arguments.emplace_back();
    } else {
      arguments.back() += c;
    }
  }
  std::vector<std::string> expected;
  for (const std::string& argument : arguments) {
    std::size_t begin = 0;
    std::size_t end = argument.size();
    while (begin < end && (argument[begin] == ' ' || argument[begin] == '\t')) ++begin;
    while (end > begin && (argument[end - 1] == ' ' || argument[end - 1] == '\t')) --end;
    expected.push_back(argument.substr(begin, end - begin));
  }

  const std::vector<gleantxt::Word> words = gleantxt::ArgumentWords(arguments);
  if (words.size() != expected.size()) Fail("argument word count", static_cast<int>(words.size()));
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].typed != expected[i]) Fail("argument word as typed", static_cast<int>(i));
    if (words[i].upper != Upper(expected[i])) Fail("argument word in upper case", static_cast<int>(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Limits from -8 to 23, around the 10 a DOS tail kept and the 15 slots.
  const auto limit = static_cast<std::int16_t>(static_cast<int>(data[0] % 32U) - 8);
  const std::string_view tail(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckSplitWords(limit, tail);
  CheckArgumentWords(tail);
  return 0;
}
