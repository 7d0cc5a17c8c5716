#include "driver/StartUp.h"

#include <string>

#include "errors/ErrorCode.h"
#include "errors/Messages.h"

namespace gleantxt {

bool StartUp::TakeOver() {
  const HostConditions conditions = platform_.Conditions();
  const DosVersion version = conditions.version;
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
  if (!conditions.enoughMemory) {
    Message(kOutOfMemoryText);
    exitStatus_ = code::kOutOfStringSpace;
    return false;
  }
  platform_.TakeOverFailureHandling();
  tookOver_ = true;
  return true;
}

void StartUp::Message(std::string_view text) {
  platform_.WriteStandardError(std::string(kDosLineEnd) + std::string(text) + std::string(kDosLineEnd));
}

void StartUp::PutBack() {
  if (!tookOver_) return;
  tookOver_ = false;
  platform_.RestoreFailureHandling();
}

}  // namespace gleantxt
