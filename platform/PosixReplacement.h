#pragma once
// Replacements of the POSIX platform: a hidden file beside the one it will
// replace, moved over it by rename(2), and a registry of those still open
// that a signal handler can walk to remove them.

#include <string>

#include "platform/Platform.h"

namespace gleantxt {

// The hidden file beside the file hostPath names (its final target through
// symbolic links), with that file's mode and, where permitted, its owner.
Outcome<Handle> CreateReplacementFile(const std::string& hostPath);
Status CommitReplacementFile(Handle replacement);
void DiscardReplacementFile(Handle replacement);

// Removes every replacement not yet committed or discarded. Async-signal-
// safe: it only reads the registry and calls unlinkat(2).
void RemoveReplacementsNow();

}  // namespace gleantxt
