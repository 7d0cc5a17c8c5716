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
#include <optional>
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
  // Windows gives its error mode back either way: it costs no more.
  void LastsUntilExit() {}
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

#define GLEANTXT_PLATFORM_CALL GLEANTXT_PLATFORM_OVERRIDE
#include "platform/PlatformCalls.def"
#undef GLEANTXT_PLATFORM_CALL

 private:
  struct Slot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // SCRN: on the console, where a 0x0D line end must show as a new line.
    bool screen = false;
    // A folder of a target tree: the path its calls are made below.
    std::string folder;
  };
  // The path of the name below a folder of a target tree; nothing for a
  // handle that is none.
  std::optional<std::string> Below(Handle folder, std::string_view name);

  Handle Keep(HANDLE handle, bool screen = false, std::string folder = {});
  // A folder of a target tree, opened with flags to be kept as one.
  Outcome<Handle> OpenFolderHandle(const std::string& path, DWORD flags);
  // A file opened as Open opens it, with the flags of CreateFileW.
  Outcome<HANDLE> OpenFile(const std::string& name, Access access, DWORD flags);
  Slot* Find(Handle handle);
  // Takes the Windows handle out of the table without closing it.
  HANDLE Release(Handle handle);
  Outcome<Handle> Duplicate(DWORD standard);
  // The wide name of a path, for CreateFileW and its kin.
  std::wstring WidePath(std::string_view path);

  UINT codePage_;
  // Every name is resolved against the current directories, and a reading
  // of one may change them, from any thread of a conversion: they have a
  // lock.
  std::mutex unspeltLock_;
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
