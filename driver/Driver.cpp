#include "driver/Driver.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "convert/Conversion.h"
#include "driver/HelpScreen.h"
#include "driver/LongOptions.h"
#include "driver/ReadBNumber.h"

namespace gleantxt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndOfSwitches = "--";

// A switch begins with '/' and holds no other: a word with a '/' anywhere
// else is a path (a/b.opl, /home/me/x.opl, C:/psion/x.opl).
bool IsSwitch(std::string_view word) {
  return !word.empty() && word[0] == '/' && word.find('/', 1) == std::string_view::npos;
}

}  // namespace

void Driver::Run() {
  words_ = ArgumentWords(platform_.Arguments());
  bufferSize_ = 1024;
  reporter_.ArmReporter();
  TakeLongOptions();
  if (words_.empty()) ShowHelpScreen(false);

  // The switches come first; the first word that is not one ends them, and
  // it and every word after it are names. A lone "--" ends them too, and is
  // not a name itself.
  std::size_t first = 0;
  for (; first < words_.size(); ++first) {
    const std::string& word = words_[first].upper;
    if (word == kEndOfSwitches) {
      ++first;
      break;
    }
    if (!IsSwitch(word)) break;
    const std::string_view prefix = std::string_view(word).substr(0, 2);
    if (prefix == "/H" || prefix == "/?") ShowHelpScreen(false);
    if (prefix != "/B") RaiseError(code::kInvalidSwitch, word);
    bufferSize_ = ReadBNumber(std::string_view(word).substr(2));
  }
  HandOver(std::span<const Word>(words_).subspan(first));
}

void Driver::TakeLongOptions() {
  std::optional<LongOption> ending;
  std::erase_if(words_, [this, &ending](const Word& word) {
    const std::optional<LongOption> option = FindLongOption(word.upper);
    if (!option) return false;
    // The first of the options that end the run is the one obeyed.
    switch (*option) {
      case LongOption::kHelp:
      case LongOption::kVersion:
        if (!ending) ending = option;
        break;
      case LongOption::kUtf8:
        form_ = LineForm::kUtf8;
        break;
    }
    return true;
  });
  if (ending == LongOption::kHelp) ShowHelpScreen(true);
  if (ending == LongOption::kVersion) ShowVersion();
}

void Driver::ShowHelpScreen(bool hostsBlock) {
  for (std::string_view line : HelpScreen()) platform_.WriteStandardOutput(std::string(line) + std::string(kLineEnd));
  if (hostsBlock) {
    for (std::string_view line : kHostsHelpScreen) {
      platform_.WriteStandardOutput(std::string(line) + std::string(kLineEnd));
    }
  }
  EndRun();
}

void Driver::ShowVersion() {
  platform_.WriteStandardOutput(std::string("gleantxt ") + GLEANTXT_VERSION + std::string(kLineEnd));
  EndRun();
}

void Driver::HandOver(std::span<const Word> names) {
  // The buffer comes first, so a negative size is reported even when too few
  // names were given.
  if (bufferSize_ < 0) RaiseError(code::kNegativeBuffer);
  std::vector<char> blockBuffer;
  try {
    blockBuffer.assign(static_cast<std::size_t>(bufferSize_), ' ');
  } catch (const std::bad_alloc&) {
    RaiseError(code::kOutOfStringSpace);
  }
  if (names.size() < 2) RaiseError(code::kTooFewWords);
  // A third name is a mistake (gleantxt -o out.txt in.opl, or a wildcard
  // that the shell expanded); guessing which two were meant could replace a
  // program with text.
  if (names.size() > 2) RaiseError(code::kTooManyNames);
  ConvertFile(files_, blockBuffer, FileWord{names[0].upper, names[0].typed},
              FileWord{names[1].upper, names[1].typed}, form_);
}

}  // namespace gleantxt
