#pragma once

#include "files/TransferSizes.h"
#include "platform/Platform.h"

namespace gleantxt {

// One whole run on the given platform: start-up, the driver, and whichever
// end it reaches. Gives the exit status: 0 after the help screen, the version
// line and a conversion that lost nothing, else the ErrorCode of the first
// failure (1 to 255), so that a script or a batch file can stop on it. The
// transfer sizes change how often the platform is called, never what a run
// leaves behind.
int RunProgram(Platform& platform, const TransferSizes& sizes = {});

}  // namespace gleantxt
