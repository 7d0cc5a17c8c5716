#pragma once
// What the source and the destination have in common: the command-line word
// that named the file, its handle and kind, and the steps of opening a name
// and of giving the file up that both of them take.

#include <optional>
#include <string>
#include <string_view>

#include "files/DeviceNames.h"
#include "files/NormalisePath.h"
#include "files/RefusalCodes.h"
#include "files/Word.h"
#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

enum class FileKind { kDisk, kCharacterDevice, kNamedDevice };

// The one raiser for a refusal of the platform: a hardware failure under the
// call keeps its own code (a write-protected medium has the disks reset
// first); any other refusal gets the code the caller names. Either way the
// failure names the word of the file concerned.
[[noreturn]] void RaiseRefusal(Platform& platform, const Refusal& refusal, ErrorCode code, std::string_view word,
                               bool characterDevice, RaisePlace where = Here());

// The path a name stands for on disk, a '..' as the DOS form takes it (see
// NormalisePath); its upper form, which the check for a second name of the
// source compares, spelt up to its last '..' as the kernel reached it. 64
// for a wildcard in it, 76 for a name ending in a separator that is not a
// folder.
NormalisedPath DiskName(Platform& platform, const Word& name);

// Opens the disk file at the path for the role. A missing one is created
// (empty) and opened again, except by the probe, which reports it; created,
// when given, tells which happened. missing: an open just made found no
// file there, and the creation comes first. A file created gets the
// permissions of the one open under like (see Platform::Create).
Handle OpenDiskFile(Platform& platform, Role role, const Word& name, const std::string& hostPath,
                    bool* created = nullptr, bool missing = false, Handle like = -1);

// Opens a device of the table in a role it can take: 68 for the pipe, 54 for
// a role the device cannot take, 64 for options it does not have.
Handle OpenNamedDevice(Platform& platform, Role role, const DeviceName& device, std::string_view word);

class HostFile {
 public:
  explicit HostFile(Platform& platform) : platform_(platform) {}
  virtual ~HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool IsOpen() const { return open_; }
  bool IsCharacter() const { return kind != FileKind::kDisk; }

  // The word that named the file; every failure of the file names it.
  std::string word;
  Handle handle = -1;
  FileKind kind = FileKind::kDisk;
  std::string path;  // the normalised path; empty for a device
  std::optional<FileIdentity> identity;

 protected:
  // The file is open under the handle from here on.
  void Take(const Word& name, Handle opened, FileKind openedKind);
  // Switches a character device to untranslated transfer.
  void SwitchToRaw();
  void TakeLock(LockMode mode);
  // Closes the handle, whatever the platform says.
  void Release();
  // Releases the file, then raises the refusal.
  [[noreturn]] void ReleaseRefused(const Refusal& refusal, ErrorCode code, bool characterDevice);
  // Closes the file; a refused close is raised after the file is released.
  void CloseHandle();
  // The platform's part of giving the file up: its handle closed.
  virtual Status GiveUpHandle() { return platform_.Close(handle); }
  [[noreturn]] void Refused(const Refusal& refusal, ErrorCode code, bool characterDevice, RaisePlace where = Here()) {
    RaiseRefusal(platform_, refusal, code, word, characterDevice, where);
  }

  Platform& platform_;

 private:
  bool open_ = false;
};

}  // namespace gleantxt
