#include "platform/WindowsReplacement.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/ReplacementName.h"
#include "platform/Win32Error.h"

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

std::optional<Made> TakeOut(HANDLE replacement) {
  const std::lock_guard<std::mutex> guard(registryLock);
  const auto found = registry.find(replacement);
  if (found == registry.end()) return std::nullopt;
  Made made = std::move(found->second);
  registry.erase(found);
  return made;
}

BOOL WINAPI RemoveAtBreak(DWORD) {
  const std::lock_guard<std::mutex> guard(registryLock);
  // Opened with FILE_SHARE_DELETE: the file goes when the ending process
  // closes its handle.
  for (const auto& [handle, made] : registry) DeleteFileW(made.file.c_str());
  // Not handled: the process ends as it would have without us.
  return FALSE;
}

// The path of the file that a link leads to, in the \\?\ form; the path
// itself when nothing is there or the host cannot tell.
std::wstring FinalPath(const std::wstring& path, std::optional<DWORD>& attributes) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file, &information)) attributes = information.dwFileAttributes;
  std::wstring final(MAX_PATH + 1, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (length == 0 || length >= final.size()) return path;
  final.resize(length);
  return final;
}

}  // namespace

Outcome<HANDLE> CreateReplacementFile(const std::wstring& path) {
  Made made;
  made.target = FinalPath(path, made.attributes);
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
    // Shared for deletion, so that a break can remove it while it is open.
    const HANDLE file = CreateFileW(made.file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const std::lock_guard<std::mutex> guard(registryLock);
      registry.emplace(file, std::move(made));
      return file;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return TranslateWin32Error(error, Win32Call::kCreate);
  }
  return TranslateWin32Error(ERROR_FILE_EXISTS, Win32Call::kCreate);
}

Status CommitReplacementFile(HANDLE replacement) {
  const std::optional<Made> made = TakeOut(replacement);
  const bool closed = CloseHandle(replacement) != 0;
  const DWORD closeError = GetLastError();
  if (!made) return Refusal{DosError::kInvalidHandle};
  if (!closed) {
    DeleteFileW(made->file.c_str());
    return TranslateWin32Error(closeError, Win32Call::kTransfer);
  }
  // The old file's attributes (no longer hidden unless it was), or those of
  // any new file.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD kept = made->attributes ? *made->attributes & kKept : 0;
  SetFileAttributesW(made->file.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(made->file.c_str(), made->target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(made->file.c_str());
    return TranslateWin32Error(error, Win32Call::kCreate);
  }
  return {};
}

void DiscardReplacementFile(HANDLE replacement) {
  const std::optional<Made> made = TakeOut(replacement);
  CloseHandle(replacement);
  if (made) DeleteFileW(made->file.c_str());
}

void RemoveReplacementsAtBreak(bool on) { SetConsoleCtrlHandler(RemoveAtBreak, on ? TRUE : FALSE); }

}  // namespace gleantxt
