#include "driver/SplitWords.h"

#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }

}  // namespace

void SplitWords(std::string_view tail, std::int16_t maxWords, WordList& words) {
  words.wordCount = 0;
  // Only blanks are stripped from the front: a leading tab stays, and is then
  // an ordinary separator.
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  bool inWord = false;
  for (char byte : tail.substr(start)) {
    if (IsBlank(byte)) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (words.wordCount >= maxWords || words.wordCount >= kWordSlots) return;
      ++words.wordCount;
      inWord = true;
    }
    words.slots[words.wordCount] += UpperCase(byte);
    words.typed[words.wordCount] += byte;
  }
}

}  // namespace gleantxt
