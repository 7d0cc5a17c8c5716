#include "platform/PosixPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/HostPath.h"
#include "platform/PosixDevices.h"
#include "platform/ScreenText.h"
#include "platform/PathAt.h"
#include "platform/PosixError.h"
#include "platform/PosixReplacement.h"
#include "platform/PosixTransfer.h"

namespace gleantxt {

namespace {

Refusal InvalidDrive() { return {DosError::kInvalidDrive}; }

constexpr Refusal kLinkThere{DosError::kAccessDenied, ExtendedReason::kSymbolicLink};

// A name of a target tree is one step below its folder, never "..", "." or
// a path: each step is taken from an open folder, without a link, so
// nothing it reaches lies outside the tree (what openat2's RESOLVE_BENEATH
// and RESOLVE_NO_SYMLINKS give a whole path, one name at a time).
constexpr Refusal kNotBeneath{DosError::kPathNotFound};

bool OneStep(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The permissions a new file gets for one like the file open under like, as
// cp gives them: its permission bits, less the umask by the creation.
mode_t NewFileMode(const std::optional<OpenedFile>& like) {
  if (!like || !S_ISREG(like->mode)) return 0666;
  return like->mode & 0777;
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

// --- What a signal that ends the run leaves behind ---

// The pause's console mode, put back also when a signal ends the wait.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalSaved = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// A signal that came while the ending signals were held, to be raised once
// they are let go.
std::atomic<bool> holding{false};
volatile std::sig_atomic_t heldSignal = 0;

// Removes every replacement not yet moved into place and puts the console
// back, then ends the process by the same signal, as it would have ended
// without us. A SIGPIPE that our own write drew only tells it that its
// reader has gone: that write is refused with EPIPE and the run ends by its
// own rules. (Linux sends that one as from the process itself.)
void EndBySignal(int signal, siginfo_t* info, void*) {
  if (signal == SIGPIPE && (info == nullptr || info->si_code > 0 || info->si_pid == getpid())) return;
  if (holding.load()) {
    heldSignal = signal;
    return;
  }
  // The handler returns before the process ends, into a thread that may
  // be reading errno.
  const int savedErrno = errno;
  RemoveReplacementsNow();
  if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Held back while the handler runs; it ends the process on the return.
  raise(signal);
  errno = savedErrno;
}

// Installs EndBySignal for the signal unless the caller chose to ignore it:
// an ignored signal must not end the run. One call installs it and tells
// what was there; an ignored one gets its SIG_IGN back at once, while the
// caller holds the signal blocked, so that it cannot arrive in between (and
// one pending is thrown away with the SIG_IGN). True when it was installed.
bool CatchUnlessIgnored(int signal, struct sigaction* saved) {
  struct sigaction ending {};
  ending.sa_sigaction = EndBySignal;
  ending.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&ending.sa_mask);
  if (sigaction(signal, &ending, saved) != 0) return false;
  if (saved->sa_handler != SIG_IGN) return true;
  sigaction(signal, saved, nullptr);
  return false;
}

Status ApplySerial(int descriptor, const SerialSettings& serial) {
  struct termios line;
  if (tcgetattr(descriptor, &line) != 0) return TranslateErrno(errno, PosixCall::kDevice);
  SetSerialLine(line, serial);
  if (tcsetattr(descriptor, TCSANOW, &line) != 0) return TranslateErrno(errno, PosixCall::kDevice);
  return {};
}

}  // namespace

PosixPlatform::PosixPlatform(int argc, char** argv) {
#ifdef M_TRIM_THRESHOLD
  // A run frees its buffers at its end, when handing their memory back to
  // the host would only cost a call; a larger stretch free at the top of
  // the heap (in a long -t run) still goes back.
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
  // A standard handle the caller closed would be reused by the first file
  // opened, and the console text would then land in the destination. Each
  // one missing is held by /dev/null instead.
  // One poll asks after all three: a closed one comes back as POLLNVAL.
  pollfd standards[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  while (poll(standards, 3, 0) < 0 && errno == EINTR) {
  }
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if ((standards[standard].revents & POLLNVAL) == 0) continue;
    closedStandard_[standard] = true;
    const int placeholder = open("/dev/null", standard == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (placeholder >= 0 && placeholder != standard) {
      dup2(placeholder, standard);
      close(placeholder);
    }
  }
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

void PosixPlatform::TakeOverFailureHandling() {
  // A console write to a closed pipe must come back as a refused write, not
  // end the run before its end step has written the destination out
  // (EndBySignal lets it); a destination that reaches the file size limit
  // (ulimit -f) must come back as a full disk, not end the run with half a
  // line written. A signal that ends the run first removes what would be
  // left half-made.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  tookOverFileSize_ = sigaction(SIGXFSZ, &ignore, &savedFileSizeAction_) == 0;
  sigset_t ending;
  sigset_t before;
  sigemptyset(&ending);
  for (int signal : kEndingSignals) sigaddset(&ending, signal);
  const bool blocked = pthread_sigmask(SIG_BLOCK, &ending, &before) == 0;
  for (int signal : kEndingSignals) {
    Taken taken{signal, {}};
    if (CatchUnlessIgnored(signal, &taken.saved)) taken_.push_back(taken);
  }
  if (blocked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void PosixPlatform::RestoreFailureHandling() {
  // Nothing is written after the give-back: a SIGXFSZ or SIGPIPE left
  // taken over can no longer change the run's end, and EndBySignal,
  // with no replacement left to remove, ends it as SIG_DFL would.
  if (lastsUntilExit_) return;
  if (tookOverFileSize_) sigaction(SIGXFSZ, &savedFileSizeAction_, nullptr);
  tookOverFileSize_ = false;
  for (const Taken& taken : taken_) sigaction(taken.signal, &taken.saved, nullptr);
  taken_.clear();
}

void PosixPlatform::HoldEndingSignals(bool held) {
  holding.store(held);
  if (held || heldSignal == 0) return;
  const int signal = heldSignal;
  heldSignal = 0;
  raise(signal);
}

bool PosixPlatform::IsConsole(int standardHandle) { return isatty(standardHandle) == 1; }

std::size_t PosixPlatform::TerminalColumns() {
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

Outcome<std::size_t> PosixPlatform::WriteStandardOutput(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

// A message that cannot be shown has nowhere else to go.
void PosixPlatform::WriteStandardError(std::string_view bytes) {
  static_cast<void>(WriteAll(STDERR_FILENO, bytes.data(), bytes.size()));
}


void PosixPlatform::Delay(int milliseconds) {
  struct timespec wait {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void PosixPlatform::FlushAndReadKey() {
  struct termios mode;
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  savedTerminal = mode;
  terminalSaved = 1;
  // A signal the caller chose to ignore stays ignored: it must not end the
  // run just because the pause is waiting.
  struct sigaction savedInterrupt {}, savedQuit {}, savedTerminate {}, savedHangup {};
  const bool caughtInterrupt = CatchUnlessIgnored(SIGINT, &savedInterrupt);
  const bool caughtQuit = CatchUnlessIgnored(SIGQUIT, &savedQuit);
  const bool caughtTerminate = CatchUnlessIgnored(SIGTERM, &savedTerminate);
  const bool caughtHangup = CatchUnlessIgnored(SIGHUP, &savedHangup);

  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  // TCSAFLUSH throws away every key typed before the prompt.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalSaved = 0;
  if (caughtInterrupt) sigaction(SIGINT, &savedInterrupt, nullptr);
  if (caughtQuit) sigaction(SIGQUIT, &savedQuit, nullptr);
  if (caughtTerminate) sigaction(SIGTERM, &savedTerminate, nullptr);
  if (caughtHangup) sigaction(SIGHUP, &savedHangup, nullptr);
}

std::optional<std::string> PosixPlatform::CurrentDirectory(char drive) {
  if (drive != 'C') return std::nullopt;
  // Asked for each name; nothing in a run changes it.
  const std::lock_guard<std::mutex> guard(currentDirectoryLock_);
  if (currentDirectoryRead_) return currentDirectory_;
  currentDirectoryRead_ = true;
  std::string directory(4096, '\0');
  while (getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    directory.resize(directory.size() * 2);
  }
  directory.resize(std::strlen(directory.c_str()));
  currentDirectory_ = directory.substr(1);
  // Every folder of the working directory's path is there in the case that
  // getcwd gives, symbolic links already followed: the walk of a name in it
  // would find each one as written, so it starts from the folder itself.
  if (!currentDirectory_->empty()) walked_.KeepFolder("C:/" + *currentDirectory_ + "/", directory);
  return currentDirectory_;
}

Outcome<Handle> PosixPlatform::Open(std::string_view path, Access access, Spelling spelling) {
  // A name in any case is opened as written first: found so, its spelling
  // needs no look-up, and the exact spelling is the one matched first
  // anyway. A name found in another case before is taken from the walk.
  if (spelling == Spelling::kAnyCase && !walked_.FindName(path)) {
    const Outcome<Handle> exact = OpenAs(path, access, Spelling::kExact);
    if (exact.ok() || exact.refusal().error != DosError::kFileNotFound) return exact;
  }
  return OpenAs(path, access, spelling);
}

Outcome<Handle> PosixPlatform::OpenAs(std::string_view path, Access access, Spelling spelling) {
  // Opened as typed first: found so, no folder on the way needs a look-up
  // (one call each). Only a name that is not there that way is walked to,
  // each folder matched in any case, and opened again where that finds
  // another spelling.
  bool fromWalk = false;
  const std::optional<HostPath> typed = MapAsTyped(path, spelling, walked_, &fromWalk);
  std::optional<Outcome<Handle>> asTyped;
  if (typed) {
    asTyped = OpenHost(*typed, access);
    if (asTyped->ok() && !fromWalk) KeepTypedFolder(path, typed->path, walked_);
    const DosError error = asTyped->ok() ? DosError::kFileNotFound : asTyped->refusal().error;
    if (asTyped->ok() || fromWalk || (error != DosError::kFileNotFound && error != DosError::kPathNotFound)) {
      return *asTyped;
    }
    // Its folder there as typed is the folder the walk would find (each
    // component matched exactly first): the name itself is missing, and
    // one look tells it rather than one for each folder.
    if (error == DosError::kFileNotFound) {
      const std::size_t cut = typed->path.find_last_of('/');
      struct stat folder;
      const PathAt at(cut == 0 ? std::string("/") : typed->path.substr(0, cut));
      if (at.error() == 0 && fstatat(at.folder(), at.name(), &folder, AT_SYMLINK_NOFOLLOW) == 0) {
        KeepTypedFolder(path, typed->path, walked_);
        return *asTyped;
      }
    }
  }
  const std::optional<HostPath> host = MapDosPath(path, spelling, &walked_);
  if (!host) return InvalidDrive();
  // The walk found every folder as typed: the name itself is not there.
  if (asTyped && host->path == typed->path && host->directoryExists) return *asTyped;
  return OpenHost(*host, access);
}

Outcome<Handle> PosixPlatform::OpenHost(const HostPath& hostPath, Access access) {
  const HostPath* host = &hostPath;
  const int flags = (access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
  // Non-blocking only for the open itself: a FIFO must neither wait for a
  // writer to read from nor for a reader to write to.
  const PathAt at(host->path);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kOpen, false);
  const bool both = access == Access::kReadWrite;
  if (both) {
    // A FIFO opened both ways would be its own writer, and wake a reader
    // that waits for one: only what is a regular file now is opened.
    // A link is not followed: the file to replace is the entry itself.
    struct stat before;
    if (fstatat(at.folder(), at.name(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
      return TranslateErrno(errno, PosixCall::kOpen, host->directoryExists);
    }
    if (S_ISLNK(before.st_mode)) return kLinkThere;
    if (!S_ISREG(before.st_mode)) return Refusal{DosError::kInvalidAccess};
  }
  int descriptor = TakeCreated(host->path);
  // Kept for writing; an open for reading (a source that vanished between
  // two opens and was created) makes its own.
  if (descriptor >= 0 && access != Access::kWrite) {
    close(descriptor);
    descriptor = -1;
  }
  if (descriptor < 0) descriptor = openat(at.folder(), at.name(), flags | O_NONBLOCK | (both ? O_NOFOLLOW : 0));
  if (descriptor < 0) {
    // Made a link since the look.
    if (both && errno == ELOOP) return kLinkThere;
    return TranslateErrno(errno, PosixCall::kOpen, host->directoryExists);
  }
  struct stat status;
  const bool known = fstat(descriptor, &status) == 0;
  if (both && (!known || !S_ISREG(status.st_mode))) {
    close(descriptor);
    return Refusal{DosError::kInvalidAccess};
  }
  if (known && S_ISDIR(status.st_mode)) {
    // A directory opens for reading here; under DOS it never opened as a file.
    close(descriptor);
    return TranslateErrno(EISDIR, PosixCall::kOpen);
  }
  // A regular file never waits, whatever the flag says: only another kind
  // has it taken off again.
  if (!known || !S_ISREG(status.st_mode)) {
    if (const int mode = fcntl(descriptor, F_GETFL); mode >= 0) fcntl(descriptor, F_SETFL, mode & ~O_NONBLOCK);
  }
  if (known) {
    opened_.Keep(descriptor, {status.st_mode, {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}, status.st_nlink, status.st_size});
  }
  if (known && anyCreated_.load()) {
    const std::lock_guard<std::mutex> guard(openedLock_);
    if (const auto created = createdPaths_.find(host->path); created != createdPaths_.end()) {
      createdPaths_.erase(created);
      madeHere_[host->path] = {status.st_dev, status.st_ino, status.st_mode, status.st_uid, status.st_gid};
    }
  }
  return descriptor;
}

int PosixPlatform::TakeCreated(const std::string& hostPath) {
  if (!anyCreated_.load()) return -1;
  const std::lock_guard<std::mutex> guard(openedLock_);
  const auto kept = createdOpen_.find(hostPath);
  if (kept == createdOpen_.end()) return -1;
  const int descriptor = kept->second;
  createdOpen_.erase(kept);
  return descriptor;
}

Status PosixPlatform::Create(std::string_view path, Spelling spelling, Handle like) {
  const std::optional<HostPath> host = MapDosPath(path, spelling, &walked_);
  if (!host) return InvalidDrive();
  // No O_TRUNC: a file that appeared since the open keeps its contents; and
  // a FIFO that appeared cannot make the creation wait for a reader.
  const PathAt at(host->path);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kCreate, false);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  // Exclusive first, to know that the run made the file itself.
  const mode_t mode = NewFileMode(like >= 0 ? OpenedAs(like) : std::nullopt);
  int descriptor = openat(at.folder(), at.name(), kFlags | O_EXCL, mode);
  const bool made = descriptor >= 0;
  if (!made && errno == EEXIST) descriptor = openat(at.folder(), at.name(), kFlags, mode);
  if (descriptor < 0) return TranslateErrno(errno, PosixCall::kCreate, host->directoryExists);
  if (!made) {
    close(descriptor);
    return {};
  }
  // The file made is the one opened for writing next: it stays open for
  // that open, which then makes no call of its own.
  const std::lock_guard<std::mutex> guard(openedLock_);
  createdPaths_.insert(host->path);
  if (const auto kept = createdOpen_.find(host->path); kept != createdOpen_.end()) close(kept->second);
  createdOpen_[host->path] = descriptor;
  anyCreated_.store(true);
  return {};
}

Outcome<Handle> PosixPlatform::OpenDevice(Device device, Access access, const SerialSettings& serial) {
  const auto duplicate = [this](int standard) -> Outcome<Handle> {
    // Closed by the caller (>&-): the text would go nowhere, unseen.
    if (closedStandard_[standard]) return Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kUnknownUnit};
    const int descriptor = fcntl(standard, F_DUPFD_CLOEXEC, 3);
    if (descriptor < 0) return TranslateErrno(errno, PosixCall::kDevice);
    return descriptor;
  };
  const auto openNode = [access](const char* node) -> Outcome<Handle> {
    const int flags = (access == Access::kRead ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY;
    const int descriptor = open(node, flags | O_NONBLOCK);
    if (descriptor < 0) return TranslateErrno(errno, PosixCall::kDevice);
    // Non-blocking only so that opening a port without carrier cannot hang.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
  };
  switch (device) {
    case Device::kKeyboard:
    case Device::kStandardInput:
      return duplicate(STDIN_FILENO);
    case Device::kConsole:
      return duplicate(STDOUT_FILENO);
    case Device::kScreen: {
      const int terminal = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (terminal < 0) return duplicate(STDOUT_FILENO);
      const std::lock_guard<std::mutex> guard(screensLock_);
      screens_.insert(terminal);
      anyScreen_.store(true);
      return terminal;
    }
    case Device::kCom1:
    case Device::kCom2: {
      const Outcome<Handle> port = openNode(PosixDeviceNode(device));
      if (!port.ok()) return port;
      const Status applied = ApplySerial(port.value(), serial);
      if (!applied.ok()) {
        close(port.value());
        return applied.refusal();
      }
      return port;
    }
    case Device::kLpt1:
    case Device::kLpt2:
    case Device::kLpt3:
      return openNode(PosixDeviceNode(device));
    case Device::kPipe:
      break;
  }
  return Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kUnknownUnit};
}

Status PosixPlatform::Close(Handle handle) {
  if (anyScreen_.load()) {
    const std::lock_guard<std::mutex> guard(screensLock_);
    screens_.erase(handle);
    anyScreen_.store(!screens_.empty());
  }
  {
    // Forgotten before the number can be given to another open.
    opened_.Forget(handle);
  }
  // The descriptor is released even when close reports an error.
  if (close(handle) != 0 && errno != EINTR) return TranslateErrno(errno, PosixCall::kTransfer);
  return {};
}

Outcome<std::size_t> PosixPlatform::Read(Handle handle, char* buffer, std::size_t count) {
  return ReadAll(buffer, count, [handle](char* at, std::size_t wanted, std::size_t) {
    return read(handle, at, wanted);
  });
}

Outcome<std::size_t> PosixPlatform::ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) {
  return ReadAll(buffer, count, [handle, offset](char* at, std::size_t wanted, std::size_t done) {
    return pread(handle, at, wanted, static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

Outcome<std::size_t> PosixPlatform::Write(Handle handle, const char* bytes, std::size_t count) {
  if (count == 0) return std::size_t{0};
  if (IsScreen(handle)) {
    const std::string shown = ShownOnScreen(std::string_view(bytes, count));
    const Outcome<std::size_t> written = WriteAll(handle, shown.data(), shown.size());
    if (!written.ok()) return written;
    return written.value() == shown.size() ? count : 0;
  }
  return WriteAll(handle, bytes, count);
}

Outcome<std::size_t> PosixPlatform::WriteAt(Handle handle, const char* bytes, std::size_t count, std::int64_t offset) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t put = pwrite(handle, bytes + total, count - total, static_cast<off_t>(offset) + static_cast<off_t>(total));
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full medium takes fewer, as Write has it.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return TranslateErrno(errno, PosixCall::kTransfer);
    }
    if (put == 0) break;
    total += static_cast<std::size_t>(put);
  }
  return total;
}

bool PosixPlatform::IsScreen(Handle handle) {
  if (!anyScreen_.load()) return false;
  const std::lock_guard<std::mutex> guard(screensLock_);
  return screens_.count(handle) != 0;
}

std::optional<PosixPlatform::Opened> PosixPlatform::OpenedAs(Handle handle) {
  if (std::optional<Opened> found = opened_.Find(handle)) return found;
  struct stat status;
  if (fstat(handle, &status) != 0) return std::nullopt;
  return Opened{status.st_mode, {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}, status.st_nlink, status.st_size};
}

bool PosixPlatform::IsCharacterDevice(Handle handle) {
  const std::optional<Opened> opened = OpenedAs(handle);
  if (!opened) return false;
  // Pipes and sockets cannot be positioned or cut either.
  return S_ISCHR(opened->mode) || S_ISFIFO(opened->mode) || S_ISSOCK(opened->mode);
}

bool PosixPlatform::IsTerminal(Handle handle) { return isatty(handle) == 1; }

std::size_t PosixPlatform::PipeBuffer(Handle handle, std::size_t wanted) {
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
  int size = fcntl(handle, F_GETPIPE_SZ);
  if (size < 0) return 0;  // not a pipe
  // An ordinary user may grow a pipe up to /proc/sys/fs/pipe-max-size; past
  // that the buffer stays as it was.
  if (static_cast<std::size_t>(size) < wanted && fcntl(handle, F_SETPIPE_SZ, static_cast<int>(wanted)) >= 0) {
    size = fcntl(handle, F_GETPIPE_SZ);
  }
  return size < 0 ? 0 : static_cast<std::size_t>(size);
#else
  (void)handle;
  (void)wanted;
  return 0;
#endif
}

// Descriptors carry no DOS-style translation to switch off.
Status PosixPlatform::SetRawMode(Handle) { return {}; }

std::optional<FileIdentity> PosixPlatform::Identity(Handle handle) {
  const std::optional<Opened> opened = OpenedAs(handle);
  if (!opened || !S_ISREG(opened->mode)) return std::nullopt;
  return opened->identity;
}

Outcome<std::int64_t> PosixPlatform::Size(Handle handle) {
  struct stat status;
  if (fstat(handle, &status) != 0) return TranslateErrno(errno, PosixCall::kTransfer);
  return static_cast<std::int64_t>(status.st_size);
}

Outcome<std::int64_t> PosixPlatform::OpenedSize(Handle handle) {
  if (const std::optional<Opened> found = opened_.Find(handle)) return static_cast<std::int64_t>(found->size);
  return Size(handle);
}

Status PosixPlatform::Truncate(Handle handle, std::int64_t length) {
  while (ftruncate(handle, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return TranslateErrno(errno, PosixCall::kTransfer);
  }
  return {};
}

Status PosixPlatform::Lock(Handle handle, LockMode mode) {
  // flock, not fcntl: its lock belongs to this open of the file, so closing
  // another descriptor of the same file (the probe's) cannot drop it.
  const int operation = (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (flock(handle, operation) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks: there is nobody to keep out.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return {};
    return TranslateErrno(errno, PosixCall::kLock);
  }
  return {};
}

namespace {

// TMPDIR, as every POSIX tool reads it; nothing when it is unset or empty.
std::optional<std::string> TemporaryDirectoryVariable() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::string(folder);
}

}  // namespace

std::string PosixPlatform::TemporaryFolder() {
  const std::optional<std::string> variable = TemporaryDirectoryVariable();
  return variable ? "TMPDIR=" + *variable : "/tmp";
}

Outcome<Handle> PosixPlatform::CreateTemporary() {
  return CreateUnnamedFile(TemporaryDirectoryVariable().value_or("/tmp"));
}

// DOS's reset wrote out the buffers DOS itself held. Here the kernel holds
// them, and a system-wide sync would wait for every disk of the machine, a
// hung network mount included; the program itself holds nothing by then.
void PosixPlatform::ResetDisks() {}

namespace {

// The kind of what lstat found; a symbolic link is followed once more, with
// follow, to tell a link to a folder from a link to a file.
EntryKind KindOfStatus(const struct stat& status, const std::function<bool(struct stat&)>& follow) {
  if (S_ISLNK(status.st_mode)) {
    struct stat target;
    if (!follow(target)) return EntryKind::kOther;
    if (S_ISDIR(target.st_mode)) return EntryKind::kLinkToFolder;
    return S_ISREG(target.st_mode) ? EntryKind::kFile : EntryKind::kOther;
  }
  if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
  return S_ISREG(status.st_mode) ? EntryKind::kFile : EntryKind::kOther;
}

}  // namespace

Outcome<EntryKind> PosixPlatform::KindOf(std::string_view path) {
  const std::optional<HostPath> host = MapDosPath(path, Spelling::kAnyCase);
  if (!host) return InvalidDrive();
  const PathAt at(host->path);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kOpen, false);
  struct stat status;
  if (fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return TranslateErrno(errno, PosixCall::kOpen, host->directoryExists);
  }
  return KindOfStatus(status, [&at](struct stat& target) { return fstatat(at.folder(), at.name(), &target, 0) == 0; });
}

namespace {

// Every entry of an open folder listing, and what kind each is.
Outcome<std::vector<FolderEntry>> ListEntries(DIR* folder) {
  const int descriptor = dirfd(folder);
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kOther;
    bool link = false;
    // Most file systems say the kind in the listing; a link, or a file
    // system that does not say, is looked at beside it.
    if (entry->d_type == DT_REG) {
      kind = EntryKind::kFile;
    } else if (entry->d_type == DT_DIR) {
      kind = EntryKind::kFolder;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        link = S_ISLNK(status.st_mode);
        kind = KindOfStatus(status, [descriptor, entry](struct stat& target) {
          return fstatat(descriptor, entry->d_name, &target, 0) == 0;
        });
      }
    }
    entries.push_back(FolderEntry{std::string(name), kind, link});
  }
  if (errno != 0) return TranslateErrno(errno, PosixCall::kTransfer);
  return entries;
}

}  // namespace

Outcome<std::vector<FolderEntry>> PosixPlatform::ListFolder(std::string_view path) {
  const std::optional<HostPath> host = MapDosPath(path, Spelling::kAnyCase);
  if (!host) return InvalidDrive();
  std::unique_ptr<DIR, int (*)(DIR*)> folder(OpenFolderAt(host->path), closedir);
  if (!folder) return TranslateErrno(errno, PosixCall::kOpen, host->directoryExists);
  return ListEntries(folder.get());
}

std::string PosixPlatform::NameFromUtf8(std::string_view name) { return std::string(name); }

std::string PosixPlatform::SpelledPath(std::string_view path) {
  const std::optional<HostPath> host = MapDosPath(path, Spelling::kAnyCase);
  if (!host) return std::string(path);
  const std::string& spelt = host->path;
  if (spelt.find("/..") == std::string::npos) return "C:" + spelt;
  // Each ".." as the kernel takes it, so that one folder is spelt alike
  // under either name ("psion/sub/.." and "psion"), links on the way kept
  // as the other paths keep them: after a folder it is that folder's
  // parent, the component before it; after a link, the parent of the
  // link's target, as the kernel reaches it; after a name that is not a
  // folder, nothing the kernel reaches, kept as written.
  std::string out;
  for (std::size_t start = 1; start <= spelt.size();) {
    const std::size_t end = std::min(spelt.find('/', start), spelt.size());
    const std::string_view component = std::string_view(spelt).substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    if (component != "..") {
      out += '/';
      out += component;
      continue;
    }
    if (out.empty()) continue;  // the root's own parent is the root
    struct stat status;
    const PathAt at(out);
    const bool found = at.error() == 0 && fstatat(at.folder(), at.name(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (found && S_ISDIR(status.st_mode)) {
      out.erase(out.rfind('/'));
      continue;
    }
    if (found && S_ISLNK(status.st_mode)) {
      const std::unique_ptr<char, void (*)(void*)> reached(realpath((out + "/..").c_str(), nullptr), free);
      if (reached) {
        out = reached.get();
        if (out == "/") out.clear();
        continue;
      }
    }
    out += "/..";
  }
  return "C:" + (out.empty() ? std::string("/") : out);
}

Status PosixPlatform::MakeFolder(std::string_view path) {
  const std::optional<HostPath> host = MapDosPath(path, Spelling::kAnyCase);
  if (!host) return InvalidDrive();
  const PathAt at(host->path);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kCreate, false);
  if (mkdirat(at.folder(), at.name(), 0777) == 0) return {};
  const int error = errno;
  struct stat status;
  if (error == EEXIST) {
    if (fstatat(at.folder(), at.name(), &status, 0) == 0 && S_ISDIR(status.st_mode)) return {};
    return Refusal{DosError::kAccessDenied, ExtendedReason::kNotAFolder};
  }
  return TranslateErrno(error, PosixCall::kCreate, host->directoryExists);
}
int PosixPlatform::LinkCount(Handle handle) {
  // Asked right after the open, whose status told it.
  const std::optional<Opened> opened = OpenedAs(handle);
  if (!opened || opened->links < 1) return 1;
  return static_cast<int>(opened->links);
}

Outcome<Handle> PosixPlatform::CreateReplacement(std::string_view path, Handle old) {
  // A destination's: never a file whose name differs in case.
  const std::optional<HostPath> host = MapDosPath(path, Spelling::kExact, &walked_);
  if (!host) return InvalidDrive();
  if (!host->directoryExists) return Refusal{DosError::kPathNotFound};
  std::optional<MadeHere> madeHere;
  if (anyCreated_.load()) {
    const std::lock_guard<std::mutex> guard(openedLock_);
    if (const auto found = madeHere_.find(host->path); found != madeHere_.end()) {
      madeHere = found->second;
      madeHere_.erase(found);
    }
  }
  const auto [folder, base] = SplitLast(host->path);
  const PathAt at(folder);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kCreate, false);
  // Read-only rather than a path alone: a flushed move flushes it too.
  const int directory = openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return TranslateErrno(errno, PosixCall::kCreate, false);
  // The entry is replaced only while it is the file the caller opened: a
  // link there (which the open followed), or another file put there since,
  // is left alone, and the caller writes the file it has open in place.
  struct stat there {};
  const std::optional<Opened> opened = OpenedAs(old);
  if (fstatat(directory, base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !opened ||
      opened->identity != FileIdentity{static_cast<std::uint64_t>(there.st_dev), static_cast<std::uint64_t>(there.st_ino)}) {
    close(directory);
    return Refusal{DosError::kAccessDenied, S_ISLNK(there.st_mode) ? ExtendedReason::kSymbolicLink : ExtendedReason::kOtherFile};
  }
  return CreateReplacementFile(directory, true, base, there, madeHere);
}

Status PosixPlatform::CommitReplacement(Handle replacement) { return CommitReplacementFile(replacement); }

void PosixPlatform::DiscardReplacement(Handle replacement) { DiscardReplacementFile(replacement); }

Outcome<Handle> PosixPlatform::OpenFolder(std::string_view path) {
  // The folder of a name just looked at is known already.
  std::string dosFolder(path);
  if (dosFolder.empty() || dosFolder.back() != '/') dosFolder += '/';
  std::optional<HostPath> host;
  if (std::optional<std::string> found = walked_.FindFolder(dosFolder)) host = HostPath{std::move(*found), true};
  if (!host) host = MapDosPath(path, Spelling::kAnyCase);
  if (!host) return InvalidDrive();
  const PathAt at(host->path);
  if (at.error() != 0) return TranslateErrno(at.error(), PosixCall::kOpen, false);
  const int folder = openat(at.folder(), at.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return TranslateErrno(errno, PosixCall::kOpen, host->directoryExists);
  return folder;
}

Outcome<Handle> PosixPlatform::OpenTargetFolder(std::string_view path) {
  const Outcome<Handle> opened = OpenFolder(path);
  if (!opened.ok()) return opened;
  const int folder = opened.value();
  if (const Status locked = Lock(folder, LockMode::kExclusive); !locked.ok()) {
    close(folder);
    return locked.refusal();
  }
  return folder;
}

Outcome<Handle> PosixPlatform::MakeFolderIn(Handle folder, std::string_view name) {
  if (!OneStep(name)) return kNotBeneath;
  const std::string entry(name);
  // Made first: in a tree that is being made, most folders are new.
  if (mkdirat(folder, entry.c_str(), 0777) != 0 && errno != EEXIST) return TranslateErrno(errno, PosixCall::kCreate);
  const int made = openat(folder, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made >= 0) return made;
  const int error = errno;
  struct stat status;
  if (error == ENOTDIR && fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return S_ISLNK(status.st_mode) ? kLinkThere : Refusal{DosError::kAccessDenied};
  }
  return TranslateErrno(error, PosixCall::kCreate);
}

Outcome<std::vector<FolderEntry>> PosixPlatform::ListFolderIn(Handle folder) {
  // The listing reads from a descriptor of its own, which it closes.
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return TranslateErrno(errno, PosixCall::kOpen);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(listed), closedir);
  if (!entries) {
    const int error = errno;
    close(listed);
    return TranslateErrno(error, PosixCall::kOpen);
  }
  return ListEntries(entries.get());
}

Outcome<Handle> PosixPlatform::OpenIn(Handle folder, std::string_view name) {
  if (!OneStep(name)) return kNotBeneath;
  const std::string entry(name);
  // Non-blocking for a FIFO put there meanwhile, which is then refused.
  // Read only: the file is looked at and replaced, never written, so one
  // that cannot be written is replaced as cp -r would not, but mv would.
  const int descriptor = openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ELOOP) return kLinkThere;
    // A folder there, or a file that cannot be written.
    return TranslateErrno(errno, PosixCall::kOpen);
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return Refusal{DosError::kInvalidAccess, ExtendedReason::kNotAFile};
  }
  opened_.Keep(descriptor, {status.st_mode, {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}, status.st_nlink, status.st_size, status.st_uid, status.st_gid, true});
  return descriptor;
}

Outcome<Handle> PosixPlatform::CreateNewIn(Handle folder, std::string_view name, Handle like) {
  if (!OneStep(name)) return kNotBeneath;
  return CreateNewFile(folder, std::string(name), NewFileMode(like >= 0 ? OpenedAs(like) : std::nullopt));
}

Outcome<Handle> PosixPlatform::CreateDestinationIn(Handle folder, std::string_view name, Handle like) {
  if (!OneStep(name)) return kNotBeneath;
  return CreateNewFile(folder, std::string(name), NewFileMode(like >= 0 ? OpenedAs(like) : std::nullopt), true);
}

Outcome<Handle> PosixPlatform::CreateReplacementIn(Handle folder, std::string_view name, Handle old) {
  if (!OneStep(name)) return kNotBeneath;
  // OpenIn followed no link: the file open is the entry's, and its open
  // kept what the replacement takes over.
  struct stat status {};
  const std::optional<Opened> opened = OpenedAs(old);
  if (opened && opened->ownersKnown) {
    status.st_mode = opened->mode;
    status.st_dev = static_cast<dev_t>(opened->identity.volume);
    status.st_ino = static_cast<ino_t>(opened->identity.file);
    status.st_uid = opened->owner;
    status.st_gid = opened->group;
  } else if (fstat(old, &status) != 0) {
    return TranslateErrno(errno, PosixCall::kCreate);
  }
  return CreateReplacementFile(folder, false, std::string(name), status);
}

void PosixPlatform::CloseFolder(Handle folder) {
  // The names its files took, on the disk before the run says it is done.
  if (FlushingReplacements()) fsync(folder);
  close(folder);
}

void PosixPlatform::FlushBeforeMoves(bool durable) { FlushReplacements(durable); }

HostConditions PosixPlatform::Conditions() { return {}; }

std::vector<std::string> PosixPlatform::Arguments() { return arguments_; }

std::string_view PosixPlatform::HostLineEnd() { return "\n"; }

char PosixPlatform::CurrentDrive() { return 'C'; }

// Only '/' and the byte 0x00 cannot be in a POSIX name.
std::string_view PosixPlatform::RefusedNameBytes() { return {}; }

bool PosixPlatform::ParentInFileSystem() { return true; }

ReservedName PosixPlatform::ReservedNameOf(std::string_view) { return ReservedName::kNone; }

int PosixPlatform::ThisProcessor() {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
  return sched_getcpu();
#else
  return -1;
#endif
}

void PosixPlatform::KeepThreadOffProcessor(std::thread& thread, int processor) {
#ifdef __linux__
  cpu_set_t allowed;
  if (processor < 0 || processor >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  CPU_CLR(processor, &allowed);
  if (CPU_COUNT(&allowed) > 0) static_cast<void>(pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed));
#else
  static_cast<void>(thread);
  static_cast<void>(processor);
#endif
}

}  // namespace gleantxt
