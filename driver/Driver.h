#pragma once

#include <cstdint>

#include "convert/FileAccess.h"
#include "driver/WordList.h"
#include "errors/ErrorReporter.h"
#include "platform/Platform.h"

namespace gleantxt {

// The program's main routine: splits the command line, reads the switches
// and ends the run in the help screen, a failure or the conversion.
class Driver {
 public:
  Driver(Platform& platform, ErrorReporter& reporter, FileAccess& files, WordList& words)
      : platform_(platform), reporter_(reporter), files_(files), words_(words) {}

  [[noreturn]] void Run();

 private:
  [[noreturn]] void ShowHelpScreen();
  [[noreturn]] void HandOver();

  Platform& platform_;
  ErrorReporter& reporter_;
  FileAccess& files_;
  WordList& words_;
  std::int16_t BufferSize = 1024;
};

}  // namespace gleantxt
