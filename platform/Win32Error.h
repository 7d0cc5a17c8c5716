#pragma once
// The one translator from a Win32 error (GetLastError) to the reasons DOS
// would have given for the same refusal. A pure function of the error and of
// the kind of call that was refused, so every error it knows is checked in a
// table.

#include <windows.h>

#include "platform/Platform.h"

namespace gleantxt {

// What was being done when Windows refused: a missing name means something
// else for a device than for a file, and a full disk at a creation is a
// refused directory entry rather than a short write.
enum class Win32Call { kOpen, kCreate, kTransfer, kDevice };

Refusal TranslateWin32Error(DWORD error, Win32Call call);

}  // namespace gleantxt
