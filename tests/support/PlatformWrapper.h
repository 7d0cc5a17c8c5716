#pragma once
// Forwards every call to another platform. A test fault is a thin subclass
// that overrides the one call it breaks.

#include "platform/Platform.h"

namespace gleantxt {

class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  HostConditions Conditions() override { return target_.Conditions(); }
  std::vector<std::string> Arguments() override { return target_.Arguments(); }
  void TakeOverFailureHandling() override { target_.TakeOverFailureHandling(); }
  void RestoreFailureHandling() override { target_.RestoreFailureHandling(); }
  bool IsConsole(int standardHandle) override { return target_.IsConsole(standardHandle); }
  std::string_view HostLineEnd() override { return target_.HostLineEnd(); }
  void WriteStandardOutput(std::string_view bytes) override { target_.WriteStandardOutput(bytes); }
  void WriteStandardError(std::string_view bytes) override { target_.WriteStandardError(bytes); }
  void Delay(int milliseconds) override { target_.Delay(milliseconds); }
  void FlushAndReadKey() override { target_.FlushAndReadKey(); }
  char CurrentDrive() override { return target_.CurrentDrive(); }
  std::optional<std::string> CurrentDirectory(char drive) override {
    return target_.CurrentDirectory(drive);
  }
  std::string_view RefusedNameBytes() override { return target_.RefusedNameBytes(); }
  Outcome<Handle> Open(std::string_view path, Access access, Spelling spelling) override {
    return target_.Open(path, access, spelling);
  }
  Status Create(std::string_view path, Spelling spelling) override { return target_.Create(path, spelling); }
  Outcome<Handle> OpenDevice(Device device, Access access, const SerialSettings& serial) override {
    return target_.OpenDevice(device, access, serial);
  }
  Status Close(Handle handle) override { return target_.Close(handle); }
  Outcome<std::size_t> Read(Handle handle, char* buffer, std::size_t count) override {
    return target_.Read(handle, buffer, count);
  }
  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override {
    return target_.ReadAt(handle, buffer, count, offset);
  }
  Outcome<std::size_t> Write(Handle handle, const char* bytes, std::size_t count) override {
    return target_.Write(handle, bytes, count);
  }
  bool IsCharacterDevice(Handle handle) override { return target_.IsCharacterDevice(handle); }
  bool IsTerminal(Handle handle) override { return target_.IsTerminal(handle); }
  Status SetRawMode(Handle handle) override { return target_.SetRawMode(handle); }
  std::optional<FileIdentity> Identity(Handle handle) override { return target_.Identity(handle); }
  Outcome<std::int64_t> Size(Handle handle) override { return target_.Size(handle); }
  Status Truncate(Handle handle, std::int64_t length) override { return target_.Truncate(handle, length); }
  Status Lock(Handle handle, LockMode mode) override { return target_.Lock(handle, mode); }
  Outcome<Handle> CreateTemporary() override { return target_.CreateTemporary(); }
  std::string TemporaryFolder() override { return target_.TemporaryFolder(); }
  void ResetDisks() override { target_.ResetDisks(); }
  int LinkCount(Handle handle) override { return target_.LinkCount(handle); }
  Outcome<Handle> CreateReplacement(std::string_view path) override { return target_.CreateReplacement(path); }
  Status CommitReplacement(Handle replacement) override { return target_.CommitReplacement(replacement); }
  void DiscardReplacement(Handle replacement) override { target_.DiscardReplacement(replacement); }

 protected:
  Platform& target() { return target_; }

 private:
  Platform& target_;
};

}  // namespace gleantxt
