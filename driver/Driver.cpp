#include "driver/Driver.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "convert/ParagraphScanner.h"
#include "driver/HelpScreen.h"
#include "driver/ReadBNumber.h"
#include "driver/SplitWords.h"

namespace gleantxt {

namespace {

constexpr std::int16_t kMaxWords = 10;

}  // namespace

void Driver::Run() {
  SplitWords(platform_.CommandTail(), kMaxWords, words_);
  BufferSize = 1024;
  reporter_.ArmReporter();
  if (words_.WordCount == 0) ShowHelpScreen();

  // No bound of its own: when every word is a switch, the empty slot after
  // the last one ends the loop (slot 11 at most).
  for (words_.WordIndex = 1;; ++words_.WordIndex) {
    const std::string& word = words_.Word(words_.WordIndex);
    if (word.find('/') == std::string::npos) break;
    const std::string_view prefix = std::string_view(word).substr(0, 2);
    if (prefix == "/H" || prefix == "/?") ShowHelpScreen();
    if (prefix != "/B") RaiseError(code::kInvalidSwitch, word);
    BufferSize = ReadBNumber(std::string_view(word).substr(2));
  }
  HandOver();
}

void Driver::ShowHelpScreen() {
  for (std::string_view line : HelpScreen()) {
    platform_.WriteStandardOutput(std::string(line) + "\r\n");
  }
  EndRun();
}

void Driver::HandOver() {
  // The buffer comes first, so a negative size is reported even when too few
  // words were given.
  if (BufferSize < 0) RaiseError(code::kNegativeBuffer);
  std::vector<char> blockBuffer;
  try {
    blockBuffer.assign(static_cast<std::size_t>(BufferSize), ' ');
  } catch (const std::bad_alloc&) {
    RaiseError(code::kOutOfStringSpace);
  }
  if (words_.WordCount < 2) RaiseError(code::kTooFewWords);
  const int source = words_.WordCount - 1;
  const int destination = words_.WordCount;
  ConvertFile(files_, blockBuffer, FileWord{words_.Word(source), words_.Typed(source)},
              FileWord{words_.Word(destination), words_.Typed(destination)});
}

}  // namespace gleantxt
