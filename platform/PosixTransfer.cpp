#include "platform/PosixTransfer.h"

#include <poll.h>
#include <unistd.h>


namespace gleantxt {

Outcome<std::size_t> WriteAll(int descriptor, const char* bytes, std::size_t count, WriteCall call) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t put = call(descriptor, bytes + total, count - total);
    if (put > 0) {
      total += static_cast<std::size_t>(put);
      continue;
    }
    if (put == 0) break;
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return TranslateErrno(errno, PosixCall::kTransfer);
    // Someone else made the descriptor non-blocking (a shared terminal or
    // pipe); its reader is slow, not gone.
    pollfd ready{descriptor, POLLOUT, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return TranslateErrno(errno, PosixCall::kTransfer);
    }
    if ((ready.revents & POLLOUT) == 0) return Refusal{DosError::kGeneralFailure};
  }
  return total;
}

}  // namespace gleantxt
