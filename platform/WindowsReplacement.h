#pragma once
// Replacements of the Windows platform: a hidden file beside the one it will
// replace, moved over it by a replacing MoveFileExW, and a registry of those
// still open that a console break removes.

#include <windows.h>

#include <string>

#include "platform/Platform.h"

namespace gleantxt {

// The hidden file beside the file the wide path names, with that file's
// attributes kept for the move. A link at the path is refused
// (ExtendedReason::kSymbolicLink), and so is a file there other than the
// one open under old (kOtherFile), unless old is INVALID_HANDLE_VALUE.
Outcome<HANDLE> CreateReplacementFile(const std::wstring& path, HANDLE old);
// Close the handle whatever happens.
Status CommitReplacementFile(HANDLE replacement);
void DiscardReplacementFile(HANDLE replacement);

// While on, Ctrl-C, Ctrl-Break and the console's close remove every
// replacement not yet committed or discarded, then end the process with
// STATUS_CONTROL_C_EXIT, the failure a break gives on Windows.
void RemoveReplacementsAtBreak(bool on);
// Whether each replacement is flushed to its disk before its move.
void FlushReplacements(bool durable);
// While held, a break waits; let go, one that came meanwhile ends the run.
void HoldBreaks(bool held);

}  // namespace gleantxt
