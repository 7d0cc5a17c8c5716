#include "platform/OpenedFiles.h"

namespace gleantxt {

// Relaxed: an entry is read by the thread that holds its descriptor, which
// got the number after the entry was filled.
void OpenedFiles::Keep(int descriptor, const OpenedFile& opened) {
  if (descriptor < 0 || descriptor >= kDirect) {
    const std::lock_guard<std::mutex> guard(lock_);
    others_[descriptor] = opened;
    return;
  }
  Entry& entry = direct_[static_cast<std::size_t>(descriptor)];
  entry.mode.store(static_cast<std::uint32_t>(opened.mode), std::memory_order_relaxed);
  entry.volume.store(opened.identity.volume, std::memory_order_relaxed);
  entry.file.store(opened.identity.file, std::memory_order_relaxed);
  entry.links.store(static_cast<std::uint64_t>(opened.links), std::memory_order_relaxed);
  entry.size.store(static_cast<std::int64_t>(opened.size), std::memory_order_relaxed);
  entry.owner.store(static_cast<std::uint32_t>(opened.owner), std::memory_order_relaxed);
  entry.group.store(static_cast<std::uint32_t>(opened.group), std::memory_order_relaxed);
  entry.ownersKnown.store(opened.ownersKnown, std::memory_order_relaxed);
  entry.kept.store(true, std::memory_order_release);
}

std::optional<OpenedFile> OpenedFiles::Find(int descriptor) const {
  if (descriptor < 0 || descriptor >= kDirect) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = others_.find(descriptor);
    if (found == others_.end()) return std::nullopt;
    return found->second;
  }
  const Entry& entry = direct_[static_cast<std::size_t>(descriptor)];
  if (!entry.kept.load(std::memory_order_acquire)) return std::nullopt;
  return OpenedFile{static_cast<mode_t>(entry.mode.load(std::memory_order_relaxed)),
                    {entry.volume.load(std::memory_order_relaxed), entry.file.load(std::memory_order_relaxed)},
                    static_cast<nlink_t>(entry.links.load(std::memory_order_relaxed)),
                    static_cast<off_t>(entry.size.load(std::memory_order_relaxed)),
                    static_cast<uid_t>(entry.owner.load(std::memory_order_relaxed)),
                    static_cast<gid_t>(entry.group.load(std::memory_order_relaxed)),
                    entry.ownersKnown.load(std::memory_order_relaxed)};
}

void OpenedFiles::Forget(int descriptor) {
  if (descriptor < 0 || descriptor >= kDirect) {
    const std::lock_guard<std::mutex> guard(lock_);
    others_.erase(descriptor);
    return;
  }
  direct_[static_cast<std::size_t>(descriptor)].kept.store(false, std::memory_order_release);
}

}  // namespace gleantxt
