#include "driver/Driver.h"

#include <new>
#include <string>
#include <string_view>

#include "convert/Conversion.h"
#include "driver/BackupRun.h"
#include "driver/HelpScreen.h"
#include "driver/Options.h"
#include "driver/ParallelJobs.h"
#include "driver/ReadBNumber.h"
#include "driver/StdoutRun.h"

namespace gleantxt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEndOfOptions = "--";

// A DOS switch begins with '/' and holds no other: a word with a '/' anywhere
// else is a path (a/b.opl, /home/me/x.opl, C:/psion/x.opl).
bool IsSwitch(std::string_view word) {
  return !word.empty() && word[0] == '/' && word.find('/', 1) == std::string_view::npos;
}

// The number of -j: a count of conversions at once, in decimal.
std::optional<unsigned> ReadJobs(std::string_view value) {
  constexpr unsigned kMostJobs = 1024;
  if (value.empty() || value.size() > 4) return std::nullopt;
  unsigned jobs = 0;
  for (char digit : value) {
    if (digit < '0' || digit > '9') return std::nullopt;
    jobs = jobs * 10 + static_cast<unsigned>(digit - '0');
  }
  if (jobs == 0 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

}  // namespace

void Driver::Run() {
  words_ = ArgumentWords(platform_.Arguments());
  bufferSize_ = 1024;
  reporter_.ArmReporter();
  if (words_.empty()) ShowHelpScreen(false);

  // Left to right, as getopt reads: before a lone "--", an option word and a
  // switch-shaped word are taken wherever they stand, and every other word is
  // a name; after it every word is a name. The first word that ends the run
  // (help, version, a failure) is the one obeyed.
  std::vector<Word> names;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < words_.size(); ++at) {
    const Word& word = words_[at];
    if (!optionsEnded && word.upper == kEndOfOptions) {
      optionsEnded = true;
    } else if (!optionsEnded && IsOptionWord(word.upper)) {
      for (const TakenOption& taken : ReadOptionWord(OptionTable(), words_, at)) Take(taken);
    } else if (!optionsEnded && IsSwitch(word.upper)) {
      TakeSwitch(word.upper);
    } else {
      names.push_back(word);
    }
  }
  HandOver(names);
}

void Driver::Take(const TakenOption& taken) {
  switch (taken.option) {
    case Option::kHelp:
      ShowHelpScreen(true);
    case Option::kVersion:
      ShowVersion();
    case Option::kUtf8:
      form_ = LineForm::kUtf8;
      break;
    case Option::kTarget:
      target_ = taken.value.typed;
      break;
    case Option::kJobs:
      jobs_ = ReadJobs(taken.value.typed);
      if (!jobs_) RaiseError(code::kInvalidSwitch, "--jobs=" + taken.value.typed);
      if (!formOnlyOption_) formOnlyOption_ = "--jobs";
      break;
    case Option::kVerbose:
      verbose_ = true;
      if (!formOnlyOption_) formOnlyOption_ = "--verbose";
      break;
    case Option::kStdout:
      toStdout_ = true;
      break;
    case Option::kDos:
      dos_ = true;
      break;
  }
}

void Driver::TakeSwitch(std::string_view word) {
  // Only the first two bytes decide: /HELP is /H, /BUFFER is /B.
  const std::string_view prefix = word.substr(0, 2);
  if (prefix == "/H" || prefix == "/?") ShowHelpScreen(false);
  if (prefix != "/B") RaiseError(code::kInvalidSwitch, word);
  if (!bufferSwitch_) bufferSwitch_ = std::string(word);
  if (target_ || toStdout_) RaiseError(code::kInvalidSwitch, word);
  bufferSize_ = ReadBNumber(word.substr(2));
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
  if (target_ || toStdout_) RunRecognisingForm(names);
  // -j and -v have no meaning for one conversion of the fixed layout.
  if (formOnlyOption_) RaiseError(code::kInvalidSwitch, *formOnlyOption_);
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
  // An empty argument is a name the script meant to fill ("$unset"): it
  // names no file, and is refused before either file is opened.
  for (const Word& name : names) {
    if (name.upper.empty()) RaiseError(code::kBadFileName, name.upper);
  }
  ConvertFile(files_, blockBuffer, FileWord{names[0].upper, names[0].typed},
              FileWord{names[1].upper, names[1].typed}, form_);
}

void Driver::RunRecognisingForm(std::span<const Word> names) {
  // Each reads every paragraph whole, so a buffer size means nothing there.
  if (bufferSwitch_) RaiseError(code::kInvalidSwitch, *bufferSwitch_);
  if (target_ && toStdout_) RaiseError(code::kInvalidSwitch, "--stdout");
  if (names.empty()) RaiseError(code::kTooFewWords);
  for (const Word& name : names) {
    if (name.typed.empty()) RaiseError(code::kBadFileName, name.typed);
  }
  // Text for today's editors unless the DOS form's bytes are asked for.
  const LineForm form = dos_ ? LineForm::kAsStored : LineForm::kUtf8;
  int status = 0;
  if (toStdout_) {
    if (formOnlyOption_) RaiseError(code::kInvalidSwitch, *formOnlyOption_);
    if (names.size() > 1) RaiseError(code::kTooManyNames);
    status = WriteToStandardOutput(platform_, names[0].typed, form);
  } else {
    BackupSettings settings;
    settings.target = *target_;
    for (const Word& name : names) settings.sources.push_back(name.typed);
    settings.form = form;
    settings.jobs = jobs_.value_or(ProcessorCount());
    settings.verbose = verbose_;
    status = RunBackup(platform_, settings);
  }
  // Every message is out already; the status alone is left to give.
  if (status != 0) RaiseSilently(static_cast<ErrorCode>(status), "");
  EndRun();
}

}  // namespace gleantxt
