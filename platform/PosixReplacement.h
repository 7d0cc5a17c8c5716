#pragma once
// Replacements of the POSIX platform: a hidden file beside the one it will
// replace, moved over it by rename(2), and a registry of those still open
// that a signal handler can walk to remove them.

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/Platform.h"

namespace gleantxt {

// A file the run itself created, as it was seen right after: a replacement
// made in the same folder by the same process gets its owner and mode by
// being created, with nothing to copy over.
struct MadeHere {
  dev_t device;
  ino_t inode;
  mode_t mode;
  uid_t owner;
  gid_t group;
};

// The hidden file beside the file hostPath names (its final target through
// symbolic links), with that file's mode and, where permitted, its owner.
Outcome<Handle> CreateReplacementFile(const std::string& hostPath, const std::optional<MadeHere>& madeHere = std::nullopt);
// A file without a name in the folder of hostPath, to be linked at it when
// committed, where nothing has taken the name by then; a hidden file as
// above where the host makes no such files. Committed and discarded as a
// replacement.
Outcome<Handle> CreateNewFile(const std::string& hostPath);
Status CommitReplacementFile(Handle replacement);
void DiscardReplacementFile(Handle replacement);

// Removes every replacement not yet committed or discarded. Async-signal-
// safe: it only reads the registry and calls unlinkat(2).
void RemoveReplacementsNow();

}  // namespace gleantxt
