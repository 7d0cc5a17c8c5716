/*
 * Sets up the reporter and the files, runs the driver, and turns whatever it throws into an exit
 * status.
 */
#include "driver/Program.h"

#include <new>

#include "convert/FileAccess.h"
#include "driver/Driver.h"
#include "errors/ErrorReporter.h"

namespace gleantxt {

int RunProgram(Platform& platform, const TransferSizes& sizes) {
  ErrorReporter reporter(platform);
  if (!reporter.StartUp()) return reporter.ExitStatus();
  FileAccess files(platform, sizes);
  // Both steps hold files by reference, so they may run only while this function is active.
  reporter.AddEndStep([&files] { files.CloseAll(); });
  reporter.AddSettleStep([&files] { files.HandOnGathered(); });
  try {
    // Run never returns; even a successful conversion leaves through a throw.
    Driver(platform, reporter, files).Run();
  } catch (const Failure& failure) {
    reporter.Report(failure);
  } catch (const RunEnded& ended) {
    reporter.FinishRun(ended.warning);
  } catch (const std::bad_alloc&) {
    reporter.Report(Failure{code::kOutOfStringSpace, Here(), {}});
  }
  return reporter.ExitStatus();
}

}  // namespace gleantxt
