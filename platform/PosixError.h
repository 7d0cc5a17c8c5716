#pragma once
// The one translator from errno to the reasons DOS would have given for the
// same refusal, hardware failures included. A pure function of the error and
// of the kind of call that was refused, so every error it knows is checked
// in a table.

#include "platform/Platform.h"

namespace gleantxt {

// What was being done when the host refused: a missing name means something
// else for a device than for a file, a full disk at a creation is a refused
// directory entry rather than a short write, and a lock that would have to
// wait is held by another.
enum class PosixCall { kOpen, kCreate, kTransfer, kDevice, kLock };

// directoryExists tells a missing file from a missing directory on an open
// or a creation; it is not looked at otherwise.
Refusal TranslateErrno(int error, PosixCall call, bool directoryExists = true);

}  // namespace gleantxt
