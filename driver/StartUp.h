#pragma once
// The start of every run and the end of it on the host's side: whether the
// host can run the program at all, and what the run takes over of it
// (hardware failures and a broken pipe coming back as refusals) until it
// gives it back.

#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

class StartUp {
 public:
  explicit StartUp(Platform& platform) : platform_(platform) {}
  // Gives back what was taken over, after everything the run wrote.
  ~StartUp() { PutBack(); }
  StartUp(const StartUp&) = delete;
  StartUp& operator=(const StartUp&) = delete;

  // False when the run ends here, its message (if any) written; the exit
  // status is then ExitStatus().
  bool TakeOver();
  int ExitStatus() const { return exitStatus_; }
  void PutBack();

 private:
  void Message(std::string_view text);

  Platform& platform_;
  bool tookOver_ = false;
  int exitStatus_ = 0;
};

}  // namespace gleantxt
