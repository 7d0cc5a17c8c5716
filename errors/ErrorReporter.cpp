#include "errors/ErrorReporter.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "errors/Messages.h"

namespace gleantxt {

namespace {

// Long enough for a key typed in a hurry to be thrown away, short enough not
// to be noticed.
constexpr int kPauseDelayMilliseconds = 250;
// Far more rounds of the end step than there are files to close in it.
constexpr int kEndStepRounds = 8;

// A 16-bit checksum of the source file's name: with the line, it locates the
// raise in the address the last-resort report shows.
unsigned FileTag(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  unsigned tag = 0;
  for (char byte : path) tag = (tag * 31U + static_cast<unsigned char>(byte)) & 0xFFFFU;
  return tag;
}

}  // namespace

void ErrorReporter::Report(const Failure& failure) {
  if (state_ != ReporterState::kArmed) {
    LastResortReport(failure);
    return;
  }
  state_ = ReporterState::kReporting;
  Failure reported = failure;
  try {
    if (settleStep_) settleStep_();
  } catch (const Failure& earlier) {
    reported = earlier;
  }
  NoteFailure(reported.code);
  try {
    if (!reported.silent) WriteMessage(reported);
  } catch (const Failure& during) {
    LastResortReport(during);
    return;
  } catch (const std::bad_alloc&) {
    LastResortReport(Failure{code::kOutOfStringSpace, Here(), {}});
    return;
  }
  FinishRun();
}

void ErrorReporter::WriteMessage(const Failure& failure) {
  platform_.WriteStandardError(MessageLine(failure.code, failure.subject));
}

void ErrorReporter::FinishRun(std::string_view warning) {
  state_ = ReporterState::kReporting;
  if (!warning.empty()) platform_.WriteStandardError(std::string(warning) + std::string(kDosLineEnd));
  // A failure of the end step was reported the last-resort way, which
  // pauses like any other last-resort report.
  if (RunEndStep()) PauseIfConsole();
}

void ErrorReporter::LastResortReport(const Failure& failure) {
  state_ = ReporterState::kReporting;
  NoteFailure(failure.code);
  WriteLastResortText(failure);
  // A silent failure shows nothing, so there is nothing to pause after.
  if (RunEndStep() || !failure.silent) PauseIfConsole();
}

void ErrorReporter::WriteLastResortText(const Failure& failure) {
  if (failure.silent) return;
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", FileTag(failure.where.file),
                failure.where.line & 0xFFFFU);
  WriteLastResort(std::string(kDosLineEnd) + std::string(LastResortText(failure.code)) + " in line No line number in " +
                  "module GLEANTXT at address " + address + std::string(kDosLineEnd));
}

void ErrorReporter::WriteLastResort(const std::string& text) {
  // The last resort has nothing left to tell a failure of its own output
  // with: the console it writes to is the one that just failed, if any did.
  try {
    platform_.WriteStandardError(text);
  } catch (const Failure&) {
  }
}

void ErrorReporter::PauseIfConsole() {
  // Only someone at the keyboard who sees the report can answer the pause; a
  // batch file or a pipe would wait for ever.
  if (!platform_.IsConsole(0) || !platform_.IsConsole(2)) return;
  WriteLastResort(std::string(kDosLineEnd) + std::string(kPauseText));
  platform_.Delay(kPauseDelayMilliseconds);
  platform_.FlushAndReadKey();
  WriteLastResort(std::string(kDosLineEnd));
}

bool ErrorReporter::RunEndStep() {
  // Every failing close releases its file before it raises, so each round
  // has fewer files open and the step soon goes through. One that fails all
  // the same round after round is given up on: the run must end.
  for (int round = 0; round < kEndStepRounds; ++round) {
    try {
      if (endStep_) endStep_();
      return round > 0;
    } catch (const Failure& failure) {
      NoteFailure(failure.code);
      WriteLastResortText(failure);
    }
  }
  return true;
}

void ErrorReporter::NoteFailure(ErrorCode code) {
  // The first failure is the one a script is told of; what follows it is
  // often its consequence.
  if (exitStatus_ == 0) exitStatus_ = code;
}

}  // namespace gleantxt
