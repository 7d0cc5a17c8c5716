#include "platform/PosixReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/PathAt.h"
#include "platform/PosixError.h"
#include "platform/ReplacementName.h"

namespace gleantxt {

namespace {

// A slot of the registry. A signal handler may read it at any moment, so its
// state is published last when it is filled and cleared first when it is
// given up; the handler reads the names only of slots in use.
enum SlotState : int { kFree, kFilling, kInUse };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> descriptor{-1};
  int directory = -1;
  // Whether the slot closes directory when it is given up.
  bool ownsDirectory = false;
  char name[NAME_MAX + 1] = {};
  char target[NAME_MAX + 1] = {};
  // A file without a name, which nothing needs to remove, linked at target
  // when committed. Set while the slot is being filled.
  bool nameless = false;
  // Given only a name nobody has taken: a file of CreateNewFile.
  bool onlyNew = false;
  // A signal that ends the run creates target empty, with this mode.
  bool emptyIfStopped = false;
  mode_t mode = 0;
  // The file target named when the replacement was made, which its commit
  // replaces only while target still names it.
  dev_t device = 0;
  ino_t inode = 0;
};

// Blocks of slots, chained: a block once published is never freed, so the
// handler can follow the chain while another thread appends to it.
struct Block {
  std::array<Slot, 32> slots;
  std::atomic<Block*> next{nullptr};
};

Block firstBlock;

Slot* ClaimSlot() {
  for (Block* block = &firstBlock;;) {
    for (Slot& slot : block->slots) {
      int expected = kFree;
      if (slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) return &slot;
    }
    Block* next = block->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      Block* grown = new Block;
      if (block->next.compare_exchange_strong(next, grown, std::memory_order_acq_rel)) {
        next = grown;
      } else {
        delete grown;  // another thread appended first; next is its block
      }
    }
    block = next;
  }
}

// The slot of a replacement, taken off its descriptor: once the descriptor
// is closed its number may come back at once for another thread's file.
Slot* TakeSlot(Handle descriptor) {
  for (Block* block = &firstBlock; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (Slot& slot : block->slots) {
      int expected = descriptor;
      if (slot.state.load(std::memory_order_acquire) == kInUse &&
          slot.descriptor.compare_exchange_strong(expected, -1, std::memory_order_relaxed)) {
        return &slot;
      }
    }
  }
  return nullptr;
}

void FreeSlot(Slot& slot) { slot.state.store(kFree, std::memory_order_release); }

// A signal is taken on one thread while others go on making replacements:
// once the process is ending no new one is made, and the handler waits for
// those being made to be in the registry before it removes them all.
std::atomic<bool> ending{false};
std::atomic<int> making{0};

std::atomic<bool> durable{false};

// Flushes the file's data to its disk: what a power cut must not find
// missing under the name it is about to take.
int FlushData(int descriptor) {
  while (fdatasync(descriptor) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The signals at which replacements are removed are held back in this
// thread while one is made or moved, so that the registry and the folder
// agree whenever the handler can run here.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// What sets the run's hidden names apart from another run's: the random
// bytes the kernel hands every process at its start, read without a call.
std::uint64_t RunNumber() {
  static const std::uint64_t number = [] {
    std::uint64_t bytes = 0;
    if (const auto* random = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM)); random != nullptr) {
      std::memcpy(&bytes, random, sizeof bytes);
    }
    return bytes;
  }();
  return number;
}

void CopyName(char (&into)[NAME_MAX + 1], std::string_view name) {
  const std::size_t length = std::min(name.size(), sizeof into - 1);
  std::memcpy(into, name.data(), length);
  into[length] = '\0';
}

// Gives the replacement the old file's owner where the host lets it, then
// its mode: a change of owner may clear the set-user-ID bits.
Status TakeOver(int descriptor, const struct stat& old) {
  // Not the owner's to give, the group may still be one of ours; neither,
  // and the file stays ours, as any file we created would.
  const bool owned = fchown(descriptor, old.st_uid, old.st_gid) == 0 ||
                     fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0;
  static_cast<void>(owned);
  if (fchmod(descriptor, old.st_mode & 07777) != 0) return TranslateErrno(errno, PosixCall::kCreate);
  return {};
}

}  // namespace

namespace {

void CloseUnless(int directory, bool owned) {
  if (owned) close(directory);
}

// Makes the hidden file of a replacement in directory and enters it in the
// registry, the signals held meanwhile.
Outcome<Handle> MakeHidden(int directory, bool owned, const std::string& base, mode_t mode, bool onlyNew,
                           const struct stat* old, bool emptyIfStopped = false) {
  if (base.empty() || base.size() > NAME_MAX) {
    CloseUnless(directory, owned);
    return TranslateErrno(base.empty() ? EISDIR : ENAMETOOLONG, PosixCall::kCreate);
  }
  // A name that stays within the host's limit: the old name is cut, the
  // mark and the suffix are kept whole.
  // Built by append: g++ 12 misreads '"." + std::string' as an overlapping
  // copy in an optimised build.
  std::string stem(1, '.');
  stem.append(base, 0, std::min(base.size(), NAME_MAX - 1 - kReplacementMarkLength));
  int descriptor = -1;
  std::string name;
  const SignalsHeld held;
  ++making;
  if (ending) {
    --making;
    CloseUnless(directory, owned);
    return Refusal{DosError::kAccessDenied};
  }
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    name = stem + ReplacementMark(RunNumber() ^ static_cast<std::uint64_t>(now.tv_nsec));
    descriptor = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    const int error = errno;
    --making;
    CloseUnless(directory, owned);
    return TranslateErrno(error, PosixCall::kCreate);
  }
  Slot& slot = *ClaimSlot();
  slot.nameless = false;
  slot.onlyNew = onlyNew;
  slot.emptyIfStopped = emptyIfStopped;
  slot.mode = mode;
  slot.directory = directory;
  slot.ownsDirectory = owned;
  slot.device = old != nullptr ? old->st_dev : 0;
  slot.inode = old != nullptr ? old->st_ino : 0;
  CopyName(slot.name, name);
  CopyName(slot.target, base);
  slot.descriptor.store(descriptor, std::memory_order_relaxed);
  slot.state.store(kInUse, std::memory_order_release);
  --making;
  return descriptor;
}

}  // namespace

Outcome<Handle> CreateReplacementFile(int directory, bool owned, const std::string& base, const struct stat& status,
                                      const std::optional<MadeHere>& madeHere) {
  // Still the file this run created, its owner and mode untouched: a new
  // file here gets them as that one did.
  const bool asMadeHere = madeHere && madeHere->device == status.st_dev && madeHere->inode == status.st_ino &&
                          madeHere->mode == status.st_mode && madeHere->owner == status.st_uid &&
                          madeHere->group == status.st_gid;
  // An existing file's mode is given below; until then only we may read the
  // new one. One made here has its mode already less the umask.
  const Outcome<Handle> made =
      MakeHidden(directory, owned, base, asMadeHere ? status.st_mode & 07777 : 0600, false, &status);
  if (!made.ok() || asMadeHere) return made;
  if (const Status taken = TakeOver(made.value(), status); !taken.ok()) {
    DiscardReplacementFile(made.value());
    return taken.refusal();
  }
  return made;
}

namespace {

// How a file without a name is given one: by its descriptor (AT_EMPTY_PATH,
// which older kernels grant only to a privileged process), through
// /proc/self/fd, or not at all. Asked once of the kernel, without making
// anything: a link at "/" is refused as existing once the way through is
// allowed, and as missing before that.
enum class Linking { kUnknown, kByDescriptor, kByProcess, kNone };
std::atomic<Linking> linking{Linking::kUnknown};

std::string ProcessPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

Linking HowToLink(int descriptor) {
  Linking known = linking.load(std::memory_order_relaxed);
  if (known != Linking::kUnknown) return known;
  if (linkat(descriptor, "", AT_FDCWD, "/", AT_EMPTY_PATH) != 0 && errno == EEXIST) {
    known = Linking::kByDescriptor;
  } else if (linkat(AT_FDCWD, ProcessPath(descriptor).c_str(), AT_FDCWD, "/", AT_SYMLINK_FOLLOW) != 0 &&
             errno == EEXIST) {
    known = Linking::kByProcess;
  } else {
    known = Linking::kNone;
  }
  linking.store(known, std::memory_order_relaxed);
  return known;
}

int LinkAt(int descriptor, Linking how, int directory, const char* name) {
  if (how == Linking::kByDescriptor) return linkat(descriptor, "", directory, name, AT_EMPTY_PATH);
  return linkat(AT_FDCWD, ProcessPath(descriptor).c_str(), directory, name, AT_SYMLINK_FOLLOW);
}

}  // namespace

Outcome<Handle> CreateNewFile(int directory, const std::string& base, mode_t mode, bool emptyIfStopped) {
  int descriptor = -1;
  if (!base.empty() && base.size() <= NAME_MAX && linking.load(std::memory_order_relaxed) != Linking::kNone) {
    descriptor = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  }
  // Refused (a file system without such files, or any other reason): made
  // with a name instead, which also gives the refusal a creation would.
  if (descriptor >= 0 && HowToLink(descriptor) == Linking::kNone) {
    close(descriptor);
    descriptor = -1;
  }
  if (descriptor < 0) return MakeHidden(directory, false, base, mode, true, nullptr, emptyIfStopped);
  Slot& slot = *ClaimSlot();
  slot.directory = directory;
  slot.ownsDirectory = false;
  slot.name[0] = '\0';
  CopyName(slot.target, base);
  slot.nameless = true;
  slot.onlyNew = true;
  slot.emptyIfStopped = emptyIfStopped;
  slot.mode = mode;
  slot.descriptor.store(descriptor, std::memory_order_relaxed);
  slot.state.store(kInUse, std::memory_order_release);
  return descriptor;
}

namespace {

// Gives up a slot and the folder it owns, in that order: the handler never
// removes by a closed descriptor.
void Release(Slot& slot) {
  const int directory = slot.directory;
  const bool owned = slot.ownsDirectory;
  FreeSlot(slot);
  CloseUnless(directory, owned);
}

// Whether the entry a replacement is to be moved over is still the file it
// was made for: never another put there meanwhile, nor a link to one.
bool StillThere(const Slot& slot) {
  struct stat now;
  if (fstatat(slot.directory, slot.target, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return now.st_dev == slot.device && now.st_ino == slot.inode;
}

}  // namespace

void FlushReplacements(bool on) { durable.store(on); }

bool FlushingReplacements() { return durable.load(); }

Status CommitReplacementFile(Handle replacement) {
  Slot* slot = TakeSlot(replacement);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  const Refusal taken{DosError::kAccessDenied, ExtendedReason::kOtherFile};
  if (durable.load()) {
    if (const int error = FlushData(replacement); error != 0) {
      const Refusal refusal = TranslateErrno(error, PosixCall::kTransfer);
      close(replacement);
      if (!slot->nameless) {
        const SignalsHeld held;
        unlinkat(slot->directory, slot->name, 0);
      }
      Release(*slot);
      return refusal;
    }
  }
  if (slot->nameless) {
    // Linked while still open: a name that another file took meanwhile is
    // refused, never replaced, and the file goes with its descriptor.
    Status linked;
    if (LinkAt(replacement, linking.load(std::memory_order_relaxed), slot->directory, slot->target) != 0) {
      linked = errno == EEXIST ? Status(taken) : TranslateErrno(errno, PosixCall::kCreate);
    }
    // A close that reports a write the host could not finish takes the
    // name off again: such a file must not stand under it.
    if (close(replacement) != 0 && errno != EINTR && linked.ok()) {
      linked = TranslateErrno(errno, PosixCall::kTransfer);
      unlinkat(slot->directory, slot->target, 0);
    }
    Release(*slot);
    return linked;
  }
  // A close can report a write the host could not finish (NFS): such a file
  // must not replace anything.
  if (close(replacement) != 0 && errno != EINTR) {
    const Refusal refusal = TranslateErrno(errno, PosixCall::kTransfer);
    const SignalsHeld held;
    unlinkat(slot->directory, slot->name, 0);
    Release(*slot);
    return refusal;
  }
  // No signals held: a handler that runs here before the move removes the
  // replacement, one that runs after it finds the name gone, and the slot
  // is given up before its folder is closed, so the handler never removes
  // by a closed descriptor. A new file takes only a name nobody took (link,
  // then the hidden name dropped); a replacement goes only over the file it
  // was made for, which a rename within the folder replaces as the entry it
  // is, never through a link.
  Status moved;
  if (slot->onlyNew) {
    if (linkat(slot->directory, slot->name, slot->directory, slot->target, 0) != 0) {
      moved = errno == EEXIST ? Status(taken) : TranslateErrno(errno, PosixCall::kCreate);
    }
    unlinkat(slot->directory, slot->name, 0);
  } else if (!StillThere(*slot)) {
    moved = taken;
    unlinkat(slot->directory, slot->name, 0);
  } else if (renameat(slot->directory, slot->name, slot->directory, slot->target) != 0) {
    moved = TranslateErrno(errno, PosixCall::kCreate);
    unlinkat(slot->directory, slot->name, 0);
  }
  // A folder the caller keeps is flushed when the caller closes it, once
  // for all the names it took.
  if (moved.ok() && durable.load() && slot->ownsDirectory) fsync(slot->directory);
  Release(*slot);
  return moved;
}

void DiscardReplacementFile(Handle replacement) {
  Slot* slot = TakeSlot(replacement);
  close(replacement);
  if (slot == nullptr) return;
  if (slot->nameless) {
    Release(*slot);
    return;
  }
  const SignalsHeld held;
  unlinkat(slot->directory, slot->name, 0);
  Release(*slot);
}

void RemoveReplacementsNow() {
  ending = true;
  // Each maker holds the signals only for a few calls that never wait.
  while (making.load() != 0) {
  }
  for (Block* block = &firstBlock; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (Slot& slot : block->slots) {
      if (slot.state.load(std::memory_order_acquire) != kInUse) continue;
      if (!slot.nameless) unlinkat(slot.directory, slot.name, 0);
      // The destination DOS would have created at the open: empty, and
      // never over a file that took the name meanwhile.
      if (slot.emptyIfStopped) {
        const int made = openat(slot.directory, slot.target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, slot.mode);
        if (made >= 0) close(made);
      }
    }
  }
}

}  // namespace gleantxt
