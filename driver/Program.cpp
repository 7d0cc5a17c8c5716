/*
 * Runs the driver only once start-up has taken over the host.
 */
#include "driver/Program.h"

#include "driver/Driver.h"
#include "driver/StartUp.h"
#include "errors/ErrorReporter.h"

namespace gleantxt {

int RunProgram(Platform& platform, const TransferSizes& sizes) {
  StartUp startUp(platform);
  if (!startUp.TakeOver()) return startUp.ExitStatus();
  ErrorReporter reporter(platform);
  Driver(platform, reporter, sizes).Run();
  // The destructor's later PutBack then finds tookOver_ false and does nothing.
  startUp.PutBack();
  return reporter.ExitStatus();
}

}  // namespace gleantxt
