#pragma once
// The DOS services stood in for by POSIX: drive C: is the root of the file
// system, handles are file descriptors, and errno becomes DOS's reasons in
// one translator.

#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace gleantxt {

class PosixPlatform : public Platform {
 public:
  PosixPlatform(int argc, char** argv);

  HostConditions Conditions() override { return {}; }
  std::vector<std::string> Arguments() override { return arguments_; }
  void TakeOverFailureHandling() override;
  void RestoreFailureHandling() override;

  bool IsConsole(int standardHandle) override;
  std::string_view HostLineEnd() override { return "\n"; }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  void Delay(int milliseconds) override;
  void FlushAndReadKey() override;

  char CurrentDrive() override { return 'C'; }
  std::optional<std::string> CurrentDirectory(char drive) override;
  // Only '/' and the byte 0x00 cannot be in a POSIX name.
  std::string_view RefusedNameBytes() override { return {}; }

  Outcome<Handle> Open(std::string_view path, Access access, Spelling spelling) override;
  Status Create(std::string_view path, Spelling spelling) override;
  Outcome<Handle> OpenDevice(Device device, Access access, const SerialSettings& serial) override;
  Status Close(Handle handle) override;
  Outcome<std::size_t> Read(Handle handle, char* buffer, std::size_t count) override;
  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override;
  Outcome<std::size_t> Write(Handle handle, const char* bytes, std::size_t count) override;
  bool IsCharacterDevice(Handle handle) override;
  bool IsTerminal(Handle handle) override;
  Status SetRawMode(Handle handle) override;
  std::optional<FileIdentity> Identity(Handle handle) override;
  Outcome<std::int64_t> Size(Handle handle) override;
  Status Truncate(Handle handle, std::int64_t length) override;
  Status Lock(Handle handle, LockMode mode) override;
  Outcome<Handle> CreateTemporary() override;
  std::string TemporaryFolder() override;
  void ResetDisks() override;
  int LinkCount(Handle handle) override;
  Outcome<Handle> CreateReplacement(std::string_view path) override;
  Status CommitReplacement(Handle replacement) override;
  void DiscardReplacement(Handle replacement) override;

 private:
  bool IsScreen(Handle handle);

  std::vector<std::string> arguments_;
  struct sigaction savedFileSizeAction_ {};
  bool tookOverFileSize_ = false;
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
