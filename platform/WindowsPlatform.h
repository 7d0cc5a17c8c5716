#pragma once
// The DOS services stood in for by Win32: real drive letters, each drive's
// own current directory, the Windows console, and GetLastError turned into
// DOS's reasons in one translator. Every call to Windows is a wide one; its
// text is the console's code page on this side (see WindowsText.h). Handles
// are small numbers standing for Windows handles kept in a table of the
// platform's own.

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Win32Path.h"

namespace gleantxt {

class WindowsPlatform : public Platform {
 public:
  // The arguments are not used: the C runtime made them in the ANSI code
  // page. The wide command line Windows keeps is split instead, by Windows'
  // own rules, into text in the console's code page.
  WindowsPlatform(int argc, char** argv);
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  HostConditions Conditions() override { return {}; }
  std::vector<std::string> Arguments() override { return arguments_; }
  void TakeOverFailureHandling() override;
  void RestoreFailureHandling() override;

  bool IsConsole(int standardHandle) override;
  std::string_view HostLineEnd() override { return kDosLineEnd; }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  void Delay(int milliseconds) override;
  void FlushAndReadKey() override;

  char CurrentDrive() override;
  std::optional<std::string> CurrentDirectory(char drive) override;
  // What Win32 refuses in a name, beyond the separators and the wildcards.
  std::string_view RefusedNameBytes() override { return "\"<>|:"; }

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
  struct Slot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // SCRN: on the console, where a 0x0D line end must show as a new line.
    bool screen = false;
  };

  Handle Keep(HANDLE handle, bool screen = false);
  Slot* Find(Handle handle);
  // Takes the Windows handle out of the table without closing it.
  HANDLE Release(Handle handle);
  Outcome<Handle> Duplicate(DWORD standard);

  UINT codePage_;
  UnspeltDirectories unspelt_;
  std::vector<std::string> arguments_;
  UINT savedErrorMode_ = 0;
  bool tookOver_ = false;
  // Threads replacing files of their own look up and add handles at once:
  // the table has a lock, and a deque keeps a slot where it is as it grows.
  std::mutex slotsLock_;
  std::deque<Slot> slots_;
};

}  // namespace gleantxt
