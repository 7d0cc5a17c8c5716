/*
 * Reads at an offset until count bytes are in, since one ReadAt may give fewer.
 */
#include "files/ReadBack.h"

#include <algorithm>

namespace gleantxt {

Outcome<std::size_t> ReadBack(Platform& platform, Handle handle, char* buffer, std::size_t count,
                              std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const Outcome<std::size_t> got =
        platform.ReadAt(handle, buffer + done, count - done, offset + static_cast<std::int64_t>(done));
    if (!got.ok()) return got;
    // Zero bytes end the loop: the caller gets a short count, not a refusal.
    if (got.value() == 0) break;
    done += std::min(got.value(), count - done);
  }
  return done;
}

}  // namespace gleantxt
