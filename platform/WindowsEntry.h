#pragma once
// A name of a folder looked at through a handle on the entry itself: opened
// with FILE_FLAG_OPEN_REPARSE_POINT, a link (a symbolic link, a junction)
// is the link and not what it leads to, so what the entry is comes from the
// same open that is then read or written, never from a second look at its
// name.

#include <windows.h>

#include <optional>

#include "platform/Platform.h"

namespace gleantxt {

// The flags of an open of the entry itself, a folder's included.
inline constexpr DWORD kEntryItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

struct EntryFacts {
  DWORD attributes = 0;
  FileIdentity identity;
  // Any reparse point: a link or a junction, or a file some driver stands
  // in for, whose bytes are not the entry's own.
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// Nothing where the host has no file information for the handle.
std::optional<EntryFacts> FactsOf(HANDLE entry);

}  // namespace gleantxt
