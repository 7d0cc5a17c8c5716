#include "platform/PosixReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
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
  char name[NAME_MAX + 1] = {};
  char target[NAME_MAX + 1] = {};
  // A file without a name, which nothing needs to remove, and the path it
  // is to be linked at (which the handler never reads). Both are set while
  // the slot is being filled.
  bool nameless = false;
  std::string linkPath;
};

// Blocks of slots, chained: a block once published is never freed, so the
// handler can follow the chain while another thread appends to it.
struct Block {
  std::array<Slot, 32> slots;
  std::atomic<Block*> next{nullptr};
};

Block firstBlock;

constexpr int kLinkHops = 40;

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

// The path with every symbolic link of its last component followed, so the
// file replaced is the link's target and the link stays a link; with what
// the last look found there, where it found an answer: a file's status, or
// none at all.
struct Target {
  std::string path;
  bool known = false;
  bool exists = false;
  struct stat status {};
};

std::optional<Target> FinalTarget(std::string path) {
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat status;
    const PathAt at(path);
    if (at.error() != 0) return Target{std::move(path)};
    if (fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      const bool absent = errno == ENOENT;
      return Target{std::move(path), absent, false};
    }
    if (!S_ISLNK(status.st_mode)) return Target{std::move(path), true, true, status};
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = readlinkat(at.folder(), at.name(), target.data(), target.size());
    if (length < 0) return Target{std::move(path)};
    target.resize(static_cast<std::size_t>(length));
    if (!target.empty() && target.front() == '/') {
      path = target;
    } else {
      path = path.substr(0, path.find_last_of('/') + 1) + target;
    }
  }
  return std::nullopt;
}

// A path's folder (".", "/" or the part before its last '/') and the name
// in it, as the calls made from that folder need them.
struct FolderAndName {
  std::string folder;
  std::string name;
};

FolderAndName SplitLast(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {".", path};
  return {cut == 0 ? "/" : path.substr(0, cut), path.substr(cut + 1)};
}

// The process never forks, so its number is asked once.
pid_t ProcessNumber() {
  static const pid_t number = getpid();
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

Outcome<Handle> CreateReplacementFile(const std::string& hostPath, const std::optional<MadeHere>& madeHere) {
  const std::optional<Target> found = FinalTarget(hostPath);
  if (!found) return TranslateErrno(ELOOP, PosixCall::kCreate);
  const std::string* const target = &found->path;
  const auto [folder, base] = SplitLast(*target);
  if (base.empty() || base.size() > NAME_MAX) return TranslateErrno(base.empty() ? EISDIR : ENAMETOOLONG, PosixCall::kCreate);

  const PathAt at(folder);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kCreate, false);
  const int directory = openat(at.folder(), at.name(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return TranslateErrno(errno, PosixCall::kCreate, false);
  // The look that found the target already says what stands there.
  struct stat old = found->status;
  const bool replacing = found->known ? found->exists && S_ISREG(old.st_mode)
                                      : fstatat(directory, base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
  // Still the file this run created, its owner and mode untouched: a new
  // file here gets them as that one did.
  const bool asMadeHere = replacing && madeHere && madeHere->device == old.st_dev && madeHere->inode == old.st_ino &&
                          madeHere->mode == old.st_mode && madeHere->owner == old.st_uid && madeHere->group == old.st_gid;
  const bool givenOver = replacing && !asMadeHere;

  // A name that stays within the host's limit: the old name is cut, the
  // mark and the suffix are kept whole.
  // Built by append: g++ 12 misreads '"." + std::string' as an overlapping
  // copy in an optimised build.
  std::string stem(1, '.');
  stem.append(base, 0, std::min(base.size(), NAME_MAX - 1 - kReplacementMarkLength));
  int descriptor = -1;
  std::string name;
  {
    const SignalsHeld held;
    ++making;
    if (ending) {
      --making;
      close(directory);
      return Refusal{DosError::kAccessDenied};
    }
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
      struct timespec now {};
      clock_gettime(CLOCK_REALTIME, &now);
      name = stem + ReplacementMark((static_cast<std::uint64_t>(ProcessNumber()) << 32) ^
                                    static_cast<std::uint64_t>(now.tv_nsec));
      // An existing file's mode is given below; until then only we may read
      // the new one.
      descriptor = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          givenOver ? 0600 : 0666);
      if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
      const int error = errno;
      --making;
      close(directory);
      return TranslateErrno(error, PosixCall::kCreate);
    }
    Slot& slot = *ClaimSlot();
    slot.nameless = false;
    slot.directory = directory;
    CopyName(slot.name, name);
    CopyName(slot.target, base);
    slot.descriptor.store(descriptor, std::memory_order_relaxed);
    slot.state.store(kInUse, std::memory_order_release);
    --making;
  }
  if (givenOver) {
    if (const Status taken = TakeOver(descriptor, old); !taken.ok()) {
      DiscardReplacementFile(descriptor);
      return taken.refusal();
    }
  }
  return descriptor;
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

int LinkAt(int descriptor, Linking how, const PathAt& at) {
  if (how == Linking::kByDescriptor) return linkat(descriptor, "", at.folder(), at.name(), AT_EMPTY_PATH);
  return linkat(AT_FDCWD, ProcessPath(descriptor).c_str(), at.folder(), at.name(), AT_SYMLINK_FOLLOW);
}

}  // namespace

Outcome<Handle> CreateNewFile(const std::string& hostPath) {
  const auto [folder, base] = SplitLast(hostPath);
  int descriptor = -1;
  if (!base.empty() && base.size() <= NAME_MAX && linking.load(std::memory_order_relaxed) != Linking::kNone) {
    const PathAt at(folder);
    if (at.error() == 0) descriptor = openat(at.folder(), at.name(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
  // Refused (a file system without such files, or any other reason): made
  // with a name instead, which also gives the refusal a creation would.
  if (descriptor >= 0 && HowToLink(descriptor) == Linking::kNone) {
    close(descriptor);
    descriptor = -1;
  }
  if (descriptor < 0) return CreateReplacementFile(hostPath);
  Slot& slot = *ClaimSlot();
  slot.directory = -1;
  slot.name[0] = '\0';
  slot.nameless = true;
  slot.linkPath = hostPath;
  slot.descriptor.store(descriptor, std::memory_order_relaxed);
  slot.state.store(kInUse, std::memory_order_release);
  return descriptor;
}

Status CommitReplacementFile(Handle replacement) {
  Slot* slot = TakeSlot(replacement);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  if (slot->nameless) {
    // Linked while still open: a name that another file took meanwhile is
    // refused, never replaced, and the file goes with its descriptor.
    Status linked;
    {
      const PathAt at(slot->linkPath);
      if (at.error() != 0) {
        linked = TranslateErrno(at.error(), PosixCall::kCreate, false);
      } else if (LinkAt(replacement, linking.load(std::memory_order_relaxed), at) != 0) {
        linked = errno == EEXIST ? Status(Refusal{DosError::kAccessDenied}) : TranslateErrno(errno, PosixCall::kCreate);
      }
      // A close that reports a write the host could not finish takes the
      // name off again: such a file must not stand under it.
      if (close(replacement) != 0 && errno != EINTR && linked.ok()) {
        linked = TranslateErrno(errno, PosixCall::kTransfer);
        unlinkat(at.folder(), at.name(), 0);
      }
    }
    FreeSlot(*slot);
    return linked;
  }
  // A close can report a write the host could not finish (NFS): such a file
  // must not replace anything.
  if (close(replacement) != 0 && errno != EINTR) {
    const Refusal refusal = TranslateErrno(errno, PosixCall::kTransfer);
    const SignalsHeld held;
    unlinkat(slot->directory, slot->name, 0);
    close(slot->directory);
    FreeSlot(*slot);
    return refusal;
  }
  // No signals held: a handler that runs here before the rename removes the
  // replacement, one that runs after it finds the name gone, and the slot
  // is given up before its folder is closed, so the handler never removes
  // by a closed descriptor.
  Status moved;
  if (renameat(slot->directory, slot->name, slot->directory, slot->target) != 0) {
    moved = TranslateErrno(errno, PosixCall::kCreate);
    unlinkat(slot->directory, slot->name, 0);
  }
  const int directory = slot->directory;
  FreeSlot(*slot);
  close(directory);
  return moved;
}

void DiscardReplacementFile(Handle replacement) {
  Slot* slot = TakeSlot(replacement);
  close(replacement);
  if (slot == nullptr) return;
  if (slot->nameless) {
    FreeSlot(*slot);
    return;
  }
  const SignalsHeld held;
  unlinkat(slot->directory, slot->name, 0);
  close(slot->directory);
  FreeSlot(*slot);
}

void RemoveReplacementsNow() {
  ending = true;
  // Each maker holds the signals only for a few calls that never wait.
  while (making.load() != 0) {
  }
  for (Block* block = &firstBlock; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (Slot& slot : block->slots) {
      if (slot.state.load(std::memory_order_acquire) == kInUse && !slot.nameless) unlinkat(slot.directory, slot.name, 0);
    }
  }
}

}  // namespace gleantxt
