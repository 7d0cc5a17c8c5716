#pragma once
// An old file read back at an offset: what a destination held, compared
// with what would replace it or looked at before it is written over.

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace gleantxt {

// Reads count bytes from offset into buffer, in as many reads as it takes.
// The platforms read on until the end themselves, but what is decided here
// (a program left as it is, or never written over) does not rest on that: a
// read that gives fewer bytes than asked is read on from there (as read(2)
// of a network file system or a FUSE file may give), and only one that
// gives none is the end. Gives the bytes read, fewer than count only where
// the file ends; a refused read is given as it is, its meaning the caller's.
Outcome<std::size_t> ReadBack(Platform& platform, Handle handle, char* buffer, std::size_t count,
                              std::int64_t offset);

}  // namespace gleantxt
