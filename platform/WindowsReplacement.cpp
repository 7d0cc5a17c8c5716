#include "platform/WindowsReplacement.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ReplacementName.h"
#include "platform/Win32Error.h"
#include "platform/Win32Path.h"
#include "platform/WindowsEntry.h"

namespace gleantxt {

namespace {

struct Made {
  std::wstring file;
  std::wstring target;
  // The old file's attributes, given to the new one before the move; none
  // for a new file.
  std::optional<DWORD> attributes;
};

// A console break runs its handler on a thread of its own, so the registry
// has a lock.
std::mutex registryLock;
std::map<HANDLE, Made> registry;

// The caller holds registryLock: a break waits for a replacement being
// made, moved or removed, so that what it finds in the registry and in the
// folder agree.
std::optional<Made> TakeOut(HANDLE replacement) {
  const auto found = registry.find(replacement);
  if (found == registry.end()) return std::nullopt;
  Made made = std::move(found->second);
  registry.erase(found);
  return made;
}

// A break that came while breaks were held, to be obeyed once they are let
// go.
std::atomic<bool> holding{false};
std::atomic<bool> breakHeld{false};
std::atomic<bool> durable{false};

// Removes every replacement, then ends the process with the status a break
// gives on Windows. The registry stays locked to the end, so that no
// replacement is moved into place meanwhile; each is closed before it is
// deleted, since a host that defers the deletion of an open file to its
// close (Wine does) would otherwise leave it behind.
[[noreturn]] void EndAtBreak() {
  registryLock.lock();
  for (const auto& [handle, made] : registry) {
    CloseHandle(handle);
    DeleteFileW(made.file.c_str());
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI RemoveAtBreak(DWORD) {
  if (holding.load()) {
    breakHeld.store(true);
    return TRUE;
  }
  EndAtBreak();
}

// The entry at the path as it is now, told by a handle on the entry itself:
// a link there is refused, and so is a file other than old's (where old is
// a file), so that the caller writes the file it opened in place, which
// Windows reached through whatever link was there. No link is followed by
// hand: the replacement goes beside the path and moves over the path. Where
// nothing can be opened there, it is a new file, as its creation and its
// move will find.
Status LookAtEntry(const std::wstring& path, HANDLE old, std::optional<DWORD>& attributes) {
  const HANDLE entry = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, kEntryItself, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return {};
  const std::optional<EntryFacts> facts = FactsOf(entry);
  CloseHandle(entry);
  if (!facts) return {};
  if (facts->IsLink()) return Refusal{DosError::kAccessDenied, ExtendedReason::kSymbolicLink};
  if (old != INVALID_HANDLE_VALUE) {
    const std::optional<EntryFacts> opened = FactsOf(old);
    if (!opened || !(opened->identity == facts->identity)) {
      return Refusal{DosError::kAccessDenied, ExtendedReason::kOtherFile};
    }
  }
  attributes = facts->attributes;
  return {};
}

// Moves the open file over the target by its handle, with POSIX semantics:
// Windows 10 then replaces a target that another program (another run) has
// open, sharing its deletion, where MoveFileExW is refused.
// FileRenameInfoEx, which the headers declare only for a build that needs
// Windows 10; the program asks for it and takes a refusal on older hosts.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

bool MovedByHandle(HANDLE file, const std::wstring& target) {
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags share their place with the older ReplaceIfExists.
  const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, target.data(), nameBytes);
  return SetFileInformationByHandle(file, kRenameInfoEx, rename, static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

Outcome<HANDLE> CreateReplacementFile(const std::wstring& path, HANDLE old) {
  Made made;
  if (const Status looked = LookAtEntry(path, old, made.attributes); !looked.ok()) return looked.refusal();
  // The hidden name is longer than the path: past MAX_PATH, only the
  // \\?\ form reaches it.
  made.target = path.size() + kReplacementMarkLength >= MAX_PATH ? LongForm(path) : path;
  const std::size_t cut = made.target.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 == made.target.size()) {
    return TranslateWin32Error(ERROR_PATH_NOT_FOUND, Win32Call::kCreate);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::string mark = ReplacementMark((static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                                             static_cast<std::uint64_t>(now.QuadPart));
    made.file = made.target + std::wstring(mark.begin(), mark.end());
    // Shared for deletion, so that a break can remove it while it is open;
    // its own deletion right lets it be moved by its handle.
    const std::lock_guard<std::mutex> guard(registryLock);
    const HANDLE file = CreateFileW(made.file.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      registry.emplace(file, std::move(made));
      return file;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return TranslateWin32Error(error, Win32Call::kCreate);
  }
  return TranslateWin32Error(ERROR_FILE_EXISTS, Win32Call::kCreate);
}

Status CommitReplacementFile(HANDLE replacement) {
  const std::lock_guard<std::mutex> guard(registryLock);
  const std::optional<Made> made = TakeOut(replacement);
  if (!made) {
    CloseHandle(replacement);
    return Refusal{DosError::kInvalidHandle};
  }
  // The old file's attributes (no longer hidden unless it was), or those of
  // any new file.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  // Windows keeps no folder to flush: the move is written with the file.
  if (durable.load() && !FlushFileBuffers(replacement)) {
    const DWORD error = GetLastError();
    CloseHandle(replacement);
    DeleteFileW(made->file.c_str());
    return TranslateWin32Error(error, Win32Call::kTransfer);
  }
  const DWORD kept = made->attributes ? *made->attributes & kKept : 0;
  SetFileAttributesW(made->file.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  const bool moved = MovedByHandle(replacement, made->target);
  // A close can report a write the host could not finish.
  const bool closed = CloseHandle(replacement) != 0;
  const DWORD closeError = GetLastError();
  if (!closed) {
    DeleteFileW((moved ? made->target : made->file).c_str());
    return TranslateWin32Error(closeError, Win32Call::kTransfer);
  }
  if (moved) return {};
  // A host without moves by handle (before Windows 10, Wine) moves by name.
  if (!MoveFileExW(made->file.c_str(), made->target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(made->file.c_str());
    // The folder takes new files and the old file was there to be replaced:
    // a refusal now means that another program has the old file open.
    if (error == ERROR_ACCESS_DENIED && made->attributes) {
      return Refusal{DosError::kAccessDenied, ExtendedReason::kSharingViolation};
    }
    return TranslateWin32Error(error, Win32Call::kCreate);
  }
  return {};
}

void DiscardReplacementFile(HANDLE replacement) {
  const std::lock_guard<std::mutex> guard(registryLock);
  const std::optional<Made> made = TakeOut(replacement);
  CloseHandle(replacement);
  if (made) DeleteFileW(made->file.c_str());
}

void RemoveReplacementsAtBreak(bool on) { SetConsoleCtrlHandler(RemoveAtBreak, on ? TRUE : FALSE); }

void FlushReplacements(bool on) { durable.store(on); }

void HoldBreaks(bool held) {
  holding.store(held);
  if (!held && breakHeld.exchange(false)) EndAtBreak();
}

}  // namespace gleantxt
