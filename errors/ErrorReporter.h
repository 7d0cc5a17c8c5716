#pragma once
// The single failure exit and the common end of every run.

#include <functional>
#include <string_view>

#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

enum class ReporterState { kUnarmed, kArmed, kReporting };

class ErrorReporter {
 public:
  explicit ErrorReporter(Platform& platform) : platform_(platform) {}

  // Checks the platform version and memory and takes over what the run needs.
  // False when the run ends there (its message, if any, already written, and
  // the exit status set).
  bool StartUp();

  void ArmReporter() { state_ = ReporterState::kArmed; }
  void AddEndStep(std::function<void()> step) { endStep_ = std::move(step); }
  // Runs before a failure's message: output held back for larger writes is
  // handed on. A failure of it is the one reported, since writing as it
  // went would have met it first.
  void AddSettleStep(std::function<void()> step) { settleStep_ = std::move(step); }

  // What the top of the program calls with the way the run ended.
  void Report(const Failure& failure);
  // Writes the warning, if any, then ends the run.
  void FinishRun(std::string_view warning = {});

  ReporterState state() const { return state_; }
  // The run's exit status: 0 while nothing has failed, else the ErrorCode of
  // the first failure, whichever way it was reported.
  int ExitStatus() const { return exitStatus_; }

 private:
  void WriteMessage(const Failure& failure);
  void LastResortReport(const Failure& failure);
  void WriteLastResortText(const Failure& failure);
  // Runs the end step; a failure in it gets a last-resort text and the step
  // runs again for what is still open. True when any such failure happened.
  bool RunEndStep();
  void PauseIfConsole();
  void PutBackPlatform();
  void NoteFailure(ErrorCode code);

  Platform& platform_;
  ReporterState state_ = ReporterState::kUnarmed;
  std::function<void()> endStep_;
  std::function<void()> settleStep_;
  bool savedBreakChecking_ = false;
  bool tookOver_ = false;
  int exitStatus_ = 0;
};

}  // namespace gleantxt
