#pragma once
// The loops that move bytes through a descriptor, one for writing and one for
// reading, for files, devices and the console alike.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include <cerrno>

#include "platform/Platform.h"
#include "platform/PosixError.h"

namespace gleantxt {

using WriteCall = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);

// Writes until every byte is taken and gives the count taken. A medium that
// is full (or a file at its size limit) takes fewer, and so does a write
// that takes nothing: the caller reports a short write instead of waiting
// for ever. An interrupted write is repeated; a non-blocking descriptor that
// is momentarily full is waited for. Any other error is a refusal.
Outcome<std::size_t> WriteAll(int descriptor, const char* bytes, std::size_t count, WriteCall call = ::write);

// Reads until count bytes have come or the data ends: a pipe or a terminal
// hands over what it has, and only the end of the data may shorten a read,
// as it would on a DOS file. An interrupted read is repeated. readSome(at,
// wanted, done) is one read(2) or pread(2) of up to wanted bytes into at,
// with done bytes of the whole read already in.
template <typename ReadSome>
Outcome<std::size_t> ReadAll(char* buffer, std::size_t count, ReadSome readSome) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t got = readSome(buffer + total, count - total, total);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return TranslateErrno(errno, PosixCall::kTransfer);
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}

}  // namespace gleantxt
