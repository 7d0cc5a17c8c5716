#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/Conversion.h"
#include "driver/ArgumentWords.h"
#include "driver/Options.h"
#include "errors/ErrorReporter.h"
#include "platform/Platform.h"

namespace gleantxt {

// The program's main routine: takes the words of the command line, reads
// the options and the switches, and ends the run in the help screen, the
// version, a failure or the conversion, each told by the reporter.
class Driver {
 public:
  Driver(Platform& platform, ErrorReporter& reporter, const TransferSizes& sizes)
      : platform_(platform), reporter_(reporter), sizes_(sizes) {}

  void Run();

 private:
  // The names the command line gives; nothing when the run ended before
  // the conversion (the help screen, the version). A failure is raised.
  std::optional<std::vector<Word>> ReadCommandLine();
  // One option or DOS switch, met in its place on the command line; true
  // when it ended the run there (help, version), before anything is opened.
  bool Take(const TakenOption& taken);
  bool TakeSwitch(std::string_view word);
  // Why /Bn is refused in the form chosen.
  std::string NotWithForm() const;
  // The DOS tool's help screen, lines ended CR LF on every host.
  void ShowHelpScreen();
  // --help and --version: lines ended as the host ends its text.
  void ShowHostText(const std::vector<std::string>& lines);
  // A text the user asked of the program itself; raises if it was not all
  // shown.
  void ShowOwnText(std::string_view text);
  // The block buffer, made before the names are looked at, so that a
  // negative size is reported even when too few names were given.
  std::vector<char> MakeBlockBuffer() const;
  ConversionRequest CheckNames(std::span<const Word> names) const;
  // The one conversion of the DOS form, then the report of its outcome.
  void Convert(ConversionRequest request, std::vector<char> blockBuffer);
  // The forms that recognise programs, -t DIR and --stdout: each writes its
  // own messages; the reporter ends the run with the status it gives.
  void RunRecognisingForm(std::span<const Word> names);

  Platform& platform_;
  ErrorReporter& reporter_;
  const TransferSizes sizes_;
  std::vector<Word> words_;
  std::int16_t bufferSize_ = kDefaultBufferSize;
  LineForm form_ = LineForm::kAsStored;
  // What only the forms that recognise programs read. An option of theirs
  // that means nothing for one conversion of the fixed layout is refused
  // there, naming it.
  std::optional<std::string> target_;
  std::optional<unsigned> jobs_;
  bool verbose_ = false;
  bool toStdout_ = false;
  bool dos_ = false;
  // Each as typed, for a refusal to name.
  std::optional<std::string> bufferSwitch_;  // the first /B word, which they refuse
  std::optional<std::string> formOnlyOption_;  // the first -j or -v, which only -t takes
  std::optional<std::string> stdoutOption_;  // the first -c
  // Texts back into programs, in whichever form the others choose.
  bool toProgram_ = false;
  bool textconv_ = false;

};

}  // namespace gleantxt
