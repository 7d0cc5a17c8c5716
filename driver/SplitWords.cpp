#include "driver/SplitWords.h"

#include "platform/AsciiCase.h"

namespace gleantxt {

namespace {

bool IsSeparator(char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace

void SplitWords(std::string_view tail, std::int16_t maxWords, WordList& words) {
  words.WordCount = 0;
  // Only blanks are stripped from the front: a leading tab stays, and is then
  // an ordinary separator.
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  bool inWord = false;
  for (char byte : tail.substr(start)) {
    if (IsSeparator(byte)) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (words.WordCount >= maxWords || words.WordCount >= kWordSlots) return;
      ++words.WordCount;
      inWord = true;
    }
    words.slots[words.WordCount] += UpperCase(byte);
    words.typed[words.WordCount] += byte;
  }
}

}  // namespace gleantxt
