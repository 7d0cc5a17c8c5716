#pragma once
// What the status of a file told when it was opened by name, kept by its
// descriptor for the questions asked of it afterwards: its kind, identity
// and links never change while it is open, and its size is the one the
// open found. Conversions at once ask it for every file they open, so the
// descriptors that a process mostly has (the low ones) are looked up
// without a lock: a descriptor belongs to one open at a time, and its entry
// is filled before the number is handed on and cleared before it is closed.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/Platform.h"

namespace gleantxt {

struct OpenedFile {
  mode_t mode;
  FileIdentity identity;
  nlink_t links;
  off_t size;  // at the open
  // Its owner and group, where the open kept them (known): a replacement
  // takes them over without asking again.
  uid_t owner = 0;
  gid_t group = 0;
  bool ownersKnown = false;
};

class OpenedFiles {
 public:
  void Keep(int descriptor, const OpenedFile& opened);
  std::optional<OpenedFile> Find(int descriptor) const;
  void Forget(int descriptor);

 private:
  // An entry's fields are read and written through std::atomic_ref, and
  // only once its kept flag says it was filled: they need no zeroing, which
  // would touch the table's 14 KiB of stack in every run for the few
  // entries a run fills. The flags alone start cleared.
  struct Entry {
    std::uint32_t mode;
    std::uint64_t volume;
    std::uint64_t file;
    std::uint64_t links;
    std::int64_t size;
    std::uint32_t owner;
    std::uint32_t group;
    bool ownersKnown;
  };
  // A run keeps a few dozen files open at most, even with a conversion on
  // every processor.
  static constexpr int kDirect = 256;
  std::array<std::atomic<bool>, kDirect> kept_{};
  mutable std::array<Entry, kDirect> direct_;
  // The rest, for a process with many files open.
  mutable std::mutex lock_;
  std::map<int, OpenedFile> others_;
};

}  // namespace gleantxt
