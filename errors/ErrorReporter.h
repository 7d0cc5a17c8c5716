#pragma once
// The single failure exit and the common end of every run: the reporter
// tells how the run ended, and runs the steps that end it.

#include <functional>
#include <string>
#include <string_view>

#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

enum class ReporterState { kUnarmed, kArmed, kReporting };

class ErrorReporter {
 public:
  explicit ErrorReporter(Platform& platform) : platform_(platform) {}

  void ArmReporter() { state_ = ReporterState::kArmed; }
  // The step that closes what is still open at the end of the run. Set once,
  // when the files are about to open; the run ends in the report after it.
  void SetEndStep(std::function<void()> step) { endStep_ = std::move(step); }
  // Runs before a failure's message: output held back for larger writes is
  // handed on. A failure of it is the one reported, since writing as it
  // went would have met it first. Set once, with the end step.
  void SetSettleStep(std::function<void()> step) { settleStep_ = std::move(step); }

  // Tells the failure that ended the run, then ends it.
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
  void WriteLastResort(const std::string& text);
  // Runs the end step; a failure in it gets a last-resort text and the step
  // runs again for what is still open. True when any such failure happened.
  bool RunEndStep();
  void PauseIfConsole();
  void NoteFailure(ErrorCode code);

  Platform& platform_;
  ReporterState state_ = ReporterState::kUnarmed;
  std::function<void()> endStep_;
  std::function<void()> settleStep_;
  int exitStatus_ = 0;
};

}  // namespace gleantxt
