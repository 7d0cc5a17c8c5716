#include "errors/ErrorReporter.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "errors/Messages.h"

namespace gleantxt {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Long enough for a key typed in a hurry to be thrown away, short enough not
// to be noticed.
constexpr int kPauseDelayMilliseconds = 250;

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

bool ErrorReporter::StartUp() {
  const DosVersion version = platform_.Version();
  if (version.major < 2) return false;
  const auto startUpMessage = [this](std::string_view text) {
    for (char byte : kLineEnd) platform_.DirectConsoleOutput(byte);
    for (char byte : text) platform_.DirectConsoleOutput(byte);
    for (char byte : kLineEnd) platform_.DirectConsoleOutput(byte);
  };
  if (version.major == 2 && version.minor < 10) {
    startUpMessage(kRequiresDosText);
    return false;
  }
  if (!platform_.ReserveMemory()) {
    startUpMessage(kOutOfMemoryText);
    return false;
  }
  platform_.TakeOverFailureHandling();
  savedBreakChecking_ = platform_.BreakChecking();
  platform_.SetBreakChecking(false);
  tookOver_ = true;
  return true;
}

void ErrorReporter::Report(const Failure& failure) {
  if (state_ != ReporterState::kArmed) {
    LastResortReport(failure);
    return;
  }
  state_ = ReporterState::kReporting;
  try {
    WriteMessage(failure);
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
  for (const MessageRow& row : MessageTable()) {
    if (row.code != failure.code) continue;
    std::string line(row.text);
    if (row.appended == Appended::kSubject) line += failure.subject;
    line += kLineEnd;
    platform_.WriteStandardOutput(line);
    return;
  }
  // The fallback leaves the console position after its last blank.
  platform_.WriteStandardOutput(FallbackText(failure.code));
}

void ErrorReporter::FinishRun() {
  state_ = ReporterState::kReporting;
  // A failure of the end step was reported the last-resort way, which
  // pauses like any other last-resort report.
  if (RunEndStep()) PauseIfConsole();
  PutBackPlatform();
}

void ErrorReporter::LastResortReport(const Failure& failure) {
  state_ = ReporterState::kReporting;
  WriteLastResortText(failure);
  RunEndStep();
  PauseIfConsole();
  PutBackPlatform();
}

void ErrorReporter::WriteLastResortText(const Failure& failure) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", FileTag(failure.where.file),
                failure.where.line & 0xFFFFU);
  const std::string_view parts[] = {kLineEnd,  LastResortText(failure.code),
                                    " in ",    "line ",
                                    "No line number in ", "module ",
                                    "GLEANTXT", " at address ",
                                    address,   kLineEnd};
  for (std::string_view part : parts) {
    for (char byte : part) platform_.DirectConsoleOutput(byte);
  }
}

void ErrorReporter::PauseIfConsole() {
  // Only someone at the keyboard who sees the screen can answer the pause; a
  // batch file or a pipe would wait for ever.
  if (!platform_.IsConsole(0) || !platform_.IsConsole(1)) return;
  for (char byte : kLineEnd) platform_.DirectConsoleOutput(byte);
  for (char byte : kPauseText) platform_.DirectConsoleOutput(byte);
  platform_.Delay(kPauseDelayMilliseconds);
  platform_.FlushAndReadKey();
  for (char byte : kLineEnd) platform_.DirectConsoleOutput(byte);
}

bool ErrorReporter::RunEndStep() {
  bool failed = false;
  // Every failing close releases its file before it raises, so each round
  // has fewer files open and the loop comes to an end.
  for (;;) {
    try {
      if (endStep_) endStep_();
      return failed;
    } catch (const Failure& failure) {
      failed = true;
      WriteLastResortText(failure);
    }
  }
}

void ErrorReporter::PutBackPlatform() {
  if (!tookOver_) return;
  tookOver_ = false;
  platform_.SetBreakChecking(savedBreakChecking_);
  platform_.RestoreFailureHandling();
}

}  // namespace gleantxt
