/*
 * Remembers what an open learned of a file, by descriptor, until told to forget it. Descriptors 0
 * to 255 index a table used without a lock; all others, negative ones included, share a map under
 * a mutex. In the table a flag for each slot decides whether its fields count: Keep sets it last,
 * Find tests it first and Forget clears it.
 */
#include "platform/OpenedFiles.h"

namespace gleantxt {

namespace {

template <typename T>
void Put(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <typename T>
T Get(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

}  // namespace

// Relaxed: an entry is read by the thread that holds its descriptor, which
// got the number after the entry was filled.
void OpenedFiles::Keep(int descriptor, const OpenedFile& opened) {
  // 255 still has a slot, 256 goes to the map. Find and Forget must split at the same bound, or
  // they would look in the wrong place.
  if (descriptor < 0 || descriptor >= kDirect) {
    const std::lock_guard<std::mutex> guard(lock_);
    others_[descriptor] = opened;
    return;
  }
  const auto at = static_cast<std::size_t>(descriptor);
  Entry& entry = direct_[at];
  Put(entry.mode, static_cast<std::uint32_t>(opened.mode));
  Put(entry.volume, opened.identity.volume);
  Put(entry.file, opened.identity.file);
  Put(entry.links, static_cast<std::uint64_t>(opened.links));
  Put(entry.size, static_cast<std::int64_t>(opened.size));
  Put(entry.owner, static_cast<std::uint32_t>(opened.owner));
  Put(entry.group, static_cast<std::uint32_t>(opened.group));
  Put(entry.ownersKnown, opened.ownersKnown);
  // Pairs with the acquire load in Find: whoever sees true also sees the relaxed stores above.
  kept_[at].store(true, std::memory_order_release);
}

std::optional<OpenedFile> OpenedFiles::Find(int descriptor) const {
  if (descriptor < 0 || descriptor >= kDirect) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = others_.find(descriptor);
    if (found == others_.end()) return std::nullopt;
    // Copied while the lock is held, so a later erase cannot touch the result.
    return found->second;
  }
  const auto at = static_cast<std::size_t>(descriptor);
  if (!kept_[at].load(std::memory_order_acquire)) return std::nullopt;
  Entry& entry = direct_[at];
  return OpenedFile{static_cast<mode_t>(Get(entry.mode)),
                    {Get(entry.volume), Get(entry.file)},
                    static_cast<nlink_t>(Get(entry.links)),
                    static_cast<off_t>(Get(entry.size)),
                    static_cast<uid_t>(Get(entry.owner)),
                    static_cast<gid_t>(Get(entry.group)),
                    Get(entry.ownersKnown)};
}

void OpenedFiles::Forget(int descriptor) {
  if (descriptor < 0 || descriptor >= kDirect) {
    const std::lock_guard<std::mutex> guard(lock_);
    others_.erase(descriptor);
    return;
  }
  // The old fields stay, out of reach until Keep refills the slot.
  kept_[static_cast<std::size_t>(descriptor)].store(false, std::memory_order_release);
}

}  // namespace gleantxt
