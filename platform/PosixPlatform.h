#pragma once
// The DOS services stood in for by POSIX: drive C: is the root of the file
// system, handles are file descriptors, and errno becomes DOS's reasons in
// one translator.

#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "platform/OpenedFiles.h"
#include "platform/Platform.h"
#include "platform/PosixReplacement.h"

namespace gleantxt {

class PosixPlatform : public Platform {
 public:
  PosixPlatform(int argc, char** argv);
  // The process ends with this platform's run: what the run took over of
  // the signals needs no giving back, since the handlers left in place end
  // the process by each signal just as the actions they replaced would.
  void LastsUntilExit() { lastsUntilExit_ = true; }

#define GLEANTXT_PLATFORM_CALL GLEANTXT_PLATFORM_OVERRIDE
#include "platform/PlatformCalls.def"
#undef GLEANTXT_PLATFORM_CALL

 private:
  bool IsScreen(Handle handle);
  // Open with the path mapped by that spelling.
  Outcome<Handle> OpenAs(std::string_view path, Access access, Spelling spelling);
  // Open of the path as mapped to the host.
  Outcome<Handle> OpenHost(const HostPath& host, Access access);

  std::vector<std::string> arguments_;
  // Which standard handles the caller had closed: /dev/null holds their
  // places, and a device that writes to one is not there.
  bool closedStandard_[3] = {false, false, false};
  // The working directory, read once; and the folders walked to.
  std::mutex currentDirectoryLock_;
  bool currentDirectoryRead_ = false;
  std::optional<std::string> currentDirectory_;
  WalkedPaths walked_;
  // What the status of a file opened by name told, for the questions asked
  // of it after the open.
  using Opened = OpenedFile;
  std::optional<Opened> OpenedAs(Handle handle);
  OpenedFiles opened_;
  // The files this run created, by host path until opened, then as the
  // open saw them, until a replacement is made for them; the flag spares
  // every open the lock while the run has created none.
  std::mutex openedLock_;
  std::atomic<bool> anyCreated_{false};
  std::set<std::string, std::less<>> createdPaths_;
  std::map<std::string, MadeHere, std::less<>> madeHere_;
  // A file created, open for writing until the open of it for writing that
  // follows takes the descriptor.
  std::map<std::string, int, std::less<>> createdOpen_;
  int TakeCreated(const std::string& hostPath);
  struct sigaction savedFileSizeAction_ {};
  bool tookOverFileSize_ = false;
  bool lastsUntilExit_ = false;
  // The signals that end the run, each with what it did before the run took
  // it over; a signal the caller ignores is left alone.
  struct Taken {
    int signal;
    struct sigaction saved;
  };
  std::vector<Taken> taken_;
  // Handles of SCRN: on a terminal, where a 0x0D line end must show as a new
  // line. Writes of other threads look them up, so the set has a lock, and
  // a flag spares the lookup while there is none.
  std::mutex screensLock_;
  std::set<Handle> screens_;
  std::atomic<bool> anyScreen_{false};
};

}  // namespace gleantxt
