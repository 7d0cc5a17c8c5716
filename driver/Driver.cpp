#include "driver/Driver.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/BackupRun.h"
#include "driver/HelpScreen.h"
#include "driver/Options.h"
#include "driver/ParallelJobs.h"
#include "driver/ProgramRun.h"
#include "driver/ReadBNumber.h"
#include "driver/StdoutRun.h"
#include "errors/Messages.h"

namespace gleantxt {

namespace {

constexpr std::string_view kEndOfOptions = "--";

// A DOS switch begins with '/' and holds no other: a word with a '/' anywhere
// else is a path (a/b.opl, /home/me/x.opl, C:/psion/x.opl).
bool IsSwitch(std::string_view word) {
  return !word.empty() && word[0] == '/' && word.find('/', 1) == std::string_view::npos;
}

constexpr unsigned kMostJobs = 1024;

// The number of -j: a count of conversions at once, in decimal.
std::optional<unsigned> ReadJobs(std::string_view value) {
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
  try {
    const std::optional<std::vector<Word>> names = ReadCommandLine();
    if (!names) {
      reporter_.FinishRun();
      return;
    }
    if (target_ || toStdout_ || toProgram_) {
      RunRecognisingForm(*names);
      return;
    }
    // -j and -v have no meaning for one conversion of the fixed layout.
    if (formOnlyOption_) RaiseError(code::kInvalidSwitch, *formOnlyOption_ + " (only with -t)");
    std::vector<char> blockBuffer = MakeBlockBuffer();
    Convert(CheckNames(*names), std::move(blockBuffer));
  } catch (const Failure& failure) {
    reporter_.Report(failure);
  } catch (const std::bad_alloc&) {
    reporter_.Report(Failure{code::kOutOfStringSpace, Here(), {}});
  }
}

std::optional<std::vector<Word>> Driver::ReadCommandLine() {
  words_ = ArgumentWords(platform_.Arguments());
  bufferSize_ = kDefaultBufferSize;
  reporter_.ArmReporter();
  if (words_.empty()) {
    ShowHelpScreen();
    // Someone who typed the name alone to see what it does learns of the
    // options too; the screen itself stays the DOS tool's, byte for byte.
    if (platform_.IsConsole(2)) {
      platform_.WriteStandardError(std::string(kBareRunHint) + std::string(platform_.HostLineEnd()));
    }
    return std::nullopt;
  }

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
      for (const TakenOption& taken : ReadOptionWord(OptionTable(), words_, at)) {
        if (Take(taken)) return std::nullopt;
      }
    } else if (!optionsEnded && IsSwitch(word.upper)) {
      if (TakeSwitch(word.upper)) return std::nullopt;
    } else {
      names.push_back(word);
    }
  }
  return names;
}

bool Driver::Take(const TakenOption& taken) {
  switch (taken.option) {
    case Option::kHelp:
      ShowHostText(HostsHelp(OptionTable()));
      return true;
    case Option::kVersion:
      ShowHostText(VersionText(GLEANTXT_VERSION));
      return true;
    case Option::kUtf8:
      form_ = LineForm::kUtf8;
      break;
    case Option::kTarget:
      // Which of two folders was meant is not guessed: cp refuses it too.
      if (target_) RaiseError(code::kInvalidSwitch, taken.typed + " (-t given twice)");
      target_ = taken.value.typed;
      break;
    case Option::kJobs:
      jobs_ = ReadJobs(taken.value.typed);
      if (!jobs_) {
        RaiseError(code::kInvalidSwitch, taken.typed + " (-j takes 1 to " + std::to_string(kMostJobs) + ")");
      }
      if (!formOnlyOption_) formOnlyOption_ = taken.typed;
      break;
    case Option::kVerbose:
      verbose_ = true;
      if (!formOnlyOption_) formOnlyOption_ = taken.typed;
      break;
    case Option::kStdout:
      toStdout_ = true;
      if (!stdoutOption_) stdoutOption_ = taken.typed;
      break;
    case Option::kDos:
      dos_ = true;
      break;
    case Option::kToProgram:
      toProgram_ = true;
      break;
    case Option::kTextconv:
      // --stdout, with what git's textconv needs of a file of no text.
      textconv_ = true;
      toStdout_ = true;
      if (!stdoutOption_) stdoutOption_ = taken.typed;
      break;
    case Option::kFsync:
      // Asked of the platform at once: every form moves its files alike.
      platform_.FlushBeforeMoves(true);
      break;
  }
  return false;
}

bool Driver::TakeSwitch(std::string_view word) {
  // Only the first two bytes decide: /HELP is /H, /BUFFER is /B.
  const std::string_view prefix = word.substr(0, 2);
  if (prefix == "/H" || prefix == "/?") {
    ShowHelpScreen();
    return true;
  }
  if (prefix != "/B") RaiseError(code::kInvalidSwitch, word);
  if (!bufferSwitch_) bufferSwitch_ = std::string(word);
  // The forms that read every paragraph whole have no buffer to size.
  if (target_ || toStdout_ || toProgram_) RaiseError(code::kInvalidSwitch, std::string(word) + NotWithForm());
  bufferSize_ = ReadBNumber(word.substr(2));
  return false;
}

std::string Driver::NotWithForm() const {
  return target_ ? " (not with -t)" : toStdout_ ? " (not with -c)" : " (not with -r)";
}

void Driver::ShowHelpScreen() {
  std::string text;
  for (std::string_view line : HelpScreen()) text.append(line).append(kDosLineEnd);
  ShowOwnText(text);
}

void Driver::ShowHostText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(platform_.HostLineEnd());
  ShowOwnText(text);
}

void Driver::ShowOwnText(std::string_view text) {
  const Outcome<std::size_t> written = platform_.WriteStandardOutput(text);
  // A reader that has gone (| head -1) took what it wanted: no failure.
  if (!written.ok() && written.refusal().error == DosError::kBrokenPipe) return;
  // A text asked for and not shown is a failure, as it is to coreutils.
  if (!written.ok()) RaiseError(code::kDeviceError);
  if (written.value() < text.size()) RaiseError(code::kDiskFull);
}

std::vector<char> Driver::MakeBlockBuffer() const {
  if (bufferSize_ < 0) RaiseError(code::kNegativeBuffer);
  try {
    return std::vector<char>(static_cast<std::size_t>(bufferSize_), ' ');
  } catch (const std::bad_alloc&) {
    RaiseError(code::kOutOfStringSpace);
  }
}

ConversionRequest Driver::CheckNames(std::span<const Word> names) const {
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
  return ConversionRequest{names[0], names[1], form_};
}

void Driver::Convert(ConversionRequest request, std::vector<char> blockBuffer) {
  Conversion conversion(platform_, std::move(request), std::move(blockBuffer), sizes_);
  // A failure is told before the files it left open are closed, their last
  // output with them: a failure of that closing comes after the message.
  reporter_.SetSettleStep([&conversion] { conversion.HandOnGathered(); });
  reporter_.SetEndStep([&conversion] { conversion.CloseAll(); });
  const ConversionOutcome outcome = conversion.Run();
  if (outcome.failure) {
    reporter_.Report(*outcome.failure);
  } else if (outcome.leftOut > 0) {
    reporter_.FinishRun(LeftOutText(std::to_string(outcome.leftOut), conversion.SourceWord()));
  } else {
    reporter_.FinishRun();
  }
}

void Driver::RunRecognisingForm(std::span<const Word> names) {
  // Built by append: g++ 12 for Windows misreads 'std::string + std::string'
  // as an overlapping copy in an optimised build.
  if (bufferSwitch_) RaiseError(code::kInvalidSwitch, std::string(*bufferSwitch_).append(NotWithForm()));
  if (target_ && toStdout_) RaiseError(code::kInvalidSwitch, *stdoutOption_ + " (not with -t)");
  // --stdout with no name reads standard input, as cat and gzip -c do.
  const std::vector<Word> input = {Word{"-", "-"}};
  if (names.empty() && toStdout_) names = input;
  if (names.empty()) RaiseError(code::kTooFewWords);
  // An unset variable ("-t $OUT") names no folder: the working directory is
  // not taken for it.
  if (target_ && target_->empty()) RaiseError(code::kBadFileName, *target_);
  for (const Word& name : names) {
    if (name.typed.empty()) RaiseError(code::kBadFileName, name.typed);
  }
  // Text for today's editors unless the DOS form's bytes are asked for.
  const LineForm form = dos_ ? LineForm::kAsStored : LineForm::kUtf8;
  int status = 0;
  if (toStdout_) {
    if (formOnlyOption_) RaiseError(code::kInvalidSwitch, *formOnlyOption_ + " (only with -t)");
    if (names.size() > 1) RaiseError(code::kTooManyNames);
    if (toProgram_ && textconv_) RaiseError(code::kInvalidSwitch, "--textconv (not with --to-program)");
    status = toProgram_ ? WriteProgramToStandardOutput(platform_, names[0].typed, form)
                        : WriteToStandardOutput(platform_, names[0].typed, form, textconv_);
  } else if (!target_) {
    // --to-program TEXT PROGRAM: one text, one program.
    if (formOnlyOption_) RaiseError(code::kInvalidSwitch, *formOnlyOption_ + " (only with -t)");
    if (names.size() < 2) RaiseError(code::kTooFewWords);
    if (names.size() > 2) RaiseError(code::kTooManyNames);
    status = WriteProgramFile(platform_, names[0].typed, names[1].typed, form);
  } else {
    BackupSettings settings;
    settings.target = *target_;
    for (const Word& name : names) settings.sources.push_back(name.typed);
    settings.form = form;
    settings.jobs = jobs_.value_or(ProcessorCount());
    settings.verbose = verbose_;
    settings.toProgram = toProgram_;
    status = RunBackup(platform_, settings);
  }
  // Every message is out already: the status alone is left to give.
  if (status != 0) {
    reporter_.Report(Failure{static_cast<ErrorCode>(status), Here(), {}, true});
  } else {
    reporter_.FinishRun();
  }
}

}  // namespace gleantxt
