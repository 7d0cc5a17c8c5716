#pragma once
// Replacements of the POSIX platform: a hidden file beside the one it will
// replace, moved over it by rename(2), and a registry of those still open
// that a signal handler can walk to remove them.

#include <sys/stat.h>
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

// The hidden file beside the entry base of directory, to replace the file
// of status old (its mode and, where permitted, its owner taken over);
// committed only while base still names that file. owned: the replacement
// closes directory when it is given up (also when it cannot be made); else
// the caller keeps it open until then.
Outcome<Handle> CreateReplacementFile(int directory, bool owned, const std::string& base, const struct stat& old,
                                      const std::optional<MadeHere>& madeHere = std::nullopt);
// A file without a name in directory (kept open by the caller until it is
// given up), to be linked at base when committed, where nothing has taken
// the name by then; a hidden file, moved there on the same terms, where
// the host makes no such files. mode: as for open(2), the umask applying.
// emptyIfStopped: a signal that ends the run before the commit creates the
// name empty (a destination the DOS form opened where nothing was).
Outcome<Handle> CreateNewFile(int directory, const std::string& base, mode_t mode, bool emptyIfStopped = false);
Status CommitReplacementFile(Handle replacement);
// Whether replacements are flushed before their move, and the folder of one
// whose folder the registry owns after it (see Platform::FlushBeforeMoves).
void FlushReplacements(bool durable);
bool FlushingReplacements();
void DiscardReplacementFile(Handle replacement);

// Removes every replacement not yet committed or discarded. Async-signal-
// safe: it only reads the registry and calls unlinkat(2).
void RemoveReplacementsNow();

}  // namespace gleantxt
