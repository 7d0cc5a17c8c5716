#pragma once

#include "platform/Platform.h"

namespace gleantxt {

// One whole run on the given platform: start-up, the driver, and whichever
// end it reaches. Gives the exit status, which is 0 at every end: batch files
// that call the program rely on it.
int RunProgram(Platform& platform);

}  // namespace gleantxt
