#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/FileAccess.h"
#include "driver/ArgumentWords.h"
#include "driver/Options.h"
#include "errors/ErrorReporter.h"
#include "platform/Platform.h"

namespace gleantxt {

// The program's main routine: takes the words of the command line, reads
// the options and the switches, and ends the run in the help screen, the
// version, a failure or the conversion.
class Driver {
 public:
  Driver(Platform& platform, ErrorReporter& reporter, FileAccess& files)
      : platform_(platform), reporter_(reporter), files_(files) {}

  [[noreturn]] void Run();

 private:
  // One option or DOS switch, met in its place on the command line; help
  // and version end the run there, before anything is opened.
  void Take(const TakenOption& taken);
  void TakeSwitch(std::string_view word);
  [[noreturn]] void ShowHelpScreen(bool hostsBlock);
  [[noreturn]] void ShowVersion();
  [[noreturn]] void HandOver(std::span<const Word> names);
  // The forms that recognise programs: -t DIR and --stdout.
  [[noreturn]] void RunRecognisingForm(std::span<const Word> names);

  Platform& platform_;
  ErrorReporter& reporter_;
  FileAccess& files_;
  std::vector<Word> words_;
  std::int16_t bufferSize_ = 1024;
  LineForm form_ = LineForm::kAsStored;
  // What only the forms that recognise programs read; an option of theirs
  // in the DOS form is refused, naming it.
  std::optional<std::string> target_;
  std::optional<unsigned> jobs_;
  bool verbose_ = false;
  bool toStdout_ = false;
  bool dos_ = false;
  std::optional<std::string> bufferSwitch_;  // the first /B word, which they refuse
  std::optional<std::string> formOnlyOption_;
};

}  // namespace gleantxt
