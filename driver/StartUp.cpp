#include "driver/StartUp.h"

#include "errors/ErrorCode.h"
#include "errors/Messages.h"

namespace gleantxt {

bool StartUp::TakeOver() {
  const DosVersion version = platform_.Version();
  // A DOS too old for the program is the same want as a DOS too old for its
  // read-only open, and ends with that code.
  if (version.major < 2) {
    exitStatus_ = code::kNeedsDos3;
    return false;
  }
  if (version.major == 2 && version.minor < 10) {
    Message(kRequiresDosText);
    exitStatus_ = code::kNeedsDos3;
    return false;
  }
  if (!platform_.ReserveMemory()) {
    Message(kOutOfMemoryText);
    exitStatus_ = code::kOutOfStringSpace;
    return false;
  }
  platform_.TakeOverFailureHandling();
  savedBreakChecking_ = platform_.BreakChecking();
  platform_.SetBreakChecking(false);
  tookOver_ = true;
  return true;
}

void StartUp::Message(std::string_view text) {
  for (char byte : kDosLineEnd) platform_.DirectErrorOutput(byte);
  for (char byte : text) platform_.DirectErrorOutput(byte);
  for (char byte : kDosLineEnd) platform_.DirectErrorOutput(byte);
}

void StartUp::PutBack() {
  if (!tookOver_) return;
  tookOver_ = false;
  platform_.SetBreakChecking(savedBreakChecking_);
  platform_.RestoreFailureHandling();
}

}  // namespace gleantxt
