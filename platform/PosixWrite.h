#pragma once
// The one loop that hands bytes to a descriptor, for files, devices and the
// console alike.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "platform/Platform.h"

namespace gleantxt {

using WriteCall = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);

// Writes until every byte is taken and gives the count taken. A medium that
// is full (or a file at its size limit) takes fewer, and so does a write
// that takes nothing: the caller reports a short write instead of waiting
// for ever. An interrupted write is repeated; a non-blocking descriptor that
// is momentarily full is waited for. Any other error is a refusal.
Outcome<std::size_t> WriteAll(int descriptor, const char* bytes, std::size_t count, WriteCall call = ::write);

}  // namespace gleantxt
