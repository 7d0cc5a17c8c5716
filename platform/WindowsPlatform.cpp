#include "platform/WindowsPlatform.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "text/AsciiCase.h"
#include "platform/ScreenText.h"
#include "platform/Win32Error.h"
#include "platform/Win32Path.h"
#include "platform/WindowsEntry.h"
#include "platform/WindowsReplacement.h"
#include "platform/WindowsText.h"

namespace gleantxt {

namespace {

using Call = Win32Call;

constexpr Handle kFirstHandle = 5;  // DOS's first handle after the standard five
constexpr DWORD kLargestTransfer = 1u << 20;

Refusal LastError(Call call) { return TranslateWin32Error(GetLastError(), call); }

// On a handle opened without FILE_FLAG_OVERLAPPED, the offset in an
// OVERLAPPED makes a read or a write a plain one at that offset, finished on
// return.
OVERLAPPED AtOffset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Whether a full path names a drive that is not there. Windows calls that
// "path not found"; DOS, and every other platform here, an invalid drive.
bool OnMissingDrive(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char drive = path[0];
  drive = UpperCase(drive);
  return drive < 'A' || drive > 'Z' || (GetLogicalDrives() & (1u << (drive - 'A'))) == 0;
}

// Windows keeps at most 255 UTF-16 units in a name of a path: a longer one
// is refused here, by its own reason, where the host would give whichever
// error its file system chose.
constexpr std::size_t kLongestName = 255;

bool HoldsTooLongName(const std::wstring& path) {
  std::size_t length = 0;
  for (const wchar_t unit : path) {
    length = unit == L'\\' || unit == L'/' ? 0 : length + 1;
    if (length > kLongestName) return true;
  }
  return false;
}

constexpr Refusal kNameTooLong{DosError::kPathNotFound, ExtendedReason::kNameTooLong};

// A Win32 call that fills a buffer and gives the length it needs when the
// buffer is too small, as GetCurrentDirectoryW and GetFullPathNameW do.
template <typename Fill>
std::optional<std::wstring> Filled(Fill fill) {
  std::wstring text(MAX_PATH + 1, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD length = fill(static_cast<DWORD>(text.size()), text.data());
    if (length == 0) return std::nullopt;
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length + 1);
  }
  return std::nullopt;
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// --- The pause's console mode, put back also when a break ends the wait ---

std::atomic<HANDLE> pausedInput{INVALID_HANDLE_VALUE};
std::atomic<DWORD> pausedMode{0};

BOOL WINAPI RestoreConsoleAndGoOn(DWORD) {
  const HANDLE input = pausedInput.load();
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, pausedMode.load());
  // Not handled: the process ends as it would have without us.
  return FALSE;
}

Status ApplySerial(HANDLE port, const SerialSettings& serial) {
  DCB line{};
  line.DCBlength = sizeof line;
  if (!GetCommState(port, &line)) return LastError(Call::kDevice);
  line.fBinary = TRUE;
  if (serial.baud) line.BaudRate = static_cast<DWORD>(*serial.baud);
  if (serial.dataBits) line.ByteSize = static_cast<BYTE>(*serial.dataBits);
  if (serial.parity) {
    switch (*serial.parity) {
      case 'E': line.Parity = EVENPARITY; break;
      case 'O': line.Parity = ODDPARITY; break;
      case 'M': line.Parity = MARKPARITY; break;
      case 'S': line.Parity = SPACEPARITY; break;
      default: line.Parity = NOPARITY; break;
    }
    line.fParity = line.Parity != NOPARITY;
  }
  if (serial.stopBits) line.StopBits = *serial.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  if (!SetCommState(port, &line)) return LastError(Call::kDevice);
  return {};
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writes everything or stops at a full disk; a short count is the caller's
// sign of it, anything else a refusal.
Outcome<std::size_t> WriteAll(HANDLE handle, const char* bytes, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, kLargestTransfer));
    DWORD put = 0;
    if (!WriteFile(handle, bytes + total, chunk, &put, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;
      return TranslateWin32Error(error, Call::kTransfer);
    }
    if (put == 0) break;
    total += put;
  }
  return total;
}

}  // namespace

WindowsPlatform::WindowsPlatform(int, char**)
    : codePage_(ConsoleCodePage()),
      arguments_(CommandLineArguments(GetCommandLineW(), codePage_)) {
  // The handles are written directly, but nothing of the C runtime may ever
  // turn a 0x0A into 0x0D 0x0A on the way either.
  // A stream without a handle has no descriptor to switch.
  if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
  if (_fileno(stderr) >= 0) _setmode(_fileno(stderr), _O_BINARY);
  if (_fileno(stdin) >= 0) _setmode(_fileno(stdin), _O_BINARY);
}

WindowsPlatform::~WindowsPlatform() {
  for (Slot& slot : slots_) {
    if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
  }
}

void WindowsPlatform::TakeOverFailureHandling() {
  // A drive that is not ready or a write-protected disk must come back as a
  // refused call, not as a box asking the user to retry.
  savedErrorMode_ = SetErrorMode(SEM_FAILCRITICALERRORS);
  SetErrorMode(savedErrorMode_ | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A break that ends the run first removes what would be left half-made.
  RemoveReplacementsAtBreak(true);
  tookOver_ = true;
}

void WindowsPlatform::RestoreFailureHandling() {
  if (tookOver_) {
    SetErrorMode(savedErrorMode_);
    RemoveReplacementsAtBreak(false);
  }
  tookOver_ = false;
}

void WindowsPlatform::HoldEndingSignals(bool held) { HoldBreaks(held); }

void WindowsPlatform::FlushBeforeMoves(bool durable) { FlushReplacements(durable); }

// Not asked of Windows, whose scheduler places a new thread on an idle
// processor: the run writes on the one thread it has.
int WindowsPlatform::ThisProcessor() { return -1; }

void WindowsPlatform::KeepThreadOffProcessor(std::thread&, int) {}

bool WindowsPlatform::IsConsole(int standardHandle) {
  const DWORD standard = standardHandle == 0   ? STD_INPUT_HANDLE
                         : standardHandle == 1 ? STD_OUTPUT_HANDLE
                                               : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(standard);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

std::size_t WindowsPlatform::TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO console{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console)) return 0;
  return static_cast<std::size_t>(console.srWindow.Right - console.srWindow.Left + 1);
}

Outcome<std::size_t> WindowsPlatform::WriteStandardOutput(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // A process started with no standard output asked for no text.
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return bytes.size();
  return WriteAll(output, bytes.data(), bytes.size());
}

void WindowsPlatform::WriteStandardError(std::string_view bytes) {
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors == nullptr || errors == INVALID_HANDLE_VALUE) return;
  // A message that cannot be shown has nowhere else to go.
  static_cast<void>(WriteAll(errors, bytes.data(), bytes.size()));
}


void WindowsPlatform::Delay(int milliseconds) { Sleep(static_cast<DWORD>(std::max(milliseconds, 0))); }

void WindowsPlatform::FlushAndReadKey() {
  const HANDLE input = OpenConsole(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) {
    CloseHandle(input);
    return;
  }
  pausedMode.store(mode);
  pausedInput.store(input);
  SetConsoleCtrlHandler(RestoreConsoleAndGoOn, TRUE);

  FlushConsoleInputBuffer(input);
  // Processed input stays on, so that Ctrl-C and Ctrl-Break still end the
  // process while it waits.
  if (SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))) {
    for (;;) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) break;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
        break;
      }
    }
  }
  SetConsoleMode(input, mode);
  SetConsoleCtrlHandler(RestoreConsoleAndGoOn, FALSE);
  pausedInput.store(INVALID_HANDLE_VALUE);
  CloseHandle(input);
}

char WindowsPlatform::CurrentDrive() {
  const std::optional<std::wstring> directory =
      Filled([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); });
  if (directory && directory->size() >= 2 && (*directory)[1] == L':' && (*directory)[0] < 0x80) {
    return UpperCase(static_cast<char>((*directory)[0]));
  }
  // A network directory (\\server\share) has no drive letter: a name given
  // without a drive is then on no drive at all, and is refused rather than
  // written somewhere else.
  return '@';
}

std::optional<std::string> WindowsPlatform::CurrentDirectory(char drive) {
  const char relative[3] = {drive, ':', '\0'};
  if (OnMissingDrive(relative)) return std::nullopt;
  // "X:" alone is that drive's own current directory, as the "=X:" variable
  // of the environment keeps it.
  const wchar_t drivePath[3] = {static_cast<wchar_t>(drive), L':', L'\0'};
  const std::optional<std::wstring> full = Filled(
      [&drivePath](DWORD size, wchar_t* buffer) { return GetFullPathNameW(drivePath, size, buffer, nullptr); });
  if (!full || full->size() < 3 || (*full)[1] != L':' || (*full)[2] != L'\\') return std::nullopt;
  const std::lock_guard<std::mutex> guard(unspeltLock_);
  return SpellDirectory(drive, std::wstring_view(*full).substr(3), codePage_, unspelt_);
}

Handle WindowsPlatform::Keep(HANDLE handle, bool screen, std::string folder) {
  const std::lock_guard<std::mutex> guard(slotsLock_);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].handle == INVALID_HANDLE_VALUE) {
      slots_[i] = {handle, screen, std::move(folder)};
      return kFirstHandle + static_cast<Handle>(i);
    }
  }
  slots_.push_back({handle, screen, std::move(folder)});
  return kFirstHandle + static_cast<Handle>(slots_.size() - 1);
}

WindowsPlatform::Slot* WindowsPlatform::Find(Handle handle) {
  if (handle < kFirstHandle) return nullptr;
  const std::lock_guard<std::mutex> guard(slotsLock_);
  const std::size_t index = static_cast<std::size_t>(handle - kFirstHandle);
  if (index >= slots_.size() || slots_[index].handle == INVALID_HANDLE_VALUE) return nullptr;
  return &slots_[index];
}

// Spelling: Windows' disks fold case themselves, and a user there expects
// NOTES.TXT to be notes.txt.
Outcome<Handle> WindowsPlatform::Open(std::string_view path, Access access, Spelling) {
  const Outcome<HANDLE> opened = OpenFile(std::string(path), access, FILE_ATTRIBUTE_NORMAL);
  if (!opened.ok()) return opened.refusal();
  return Keep(opened.value());
}

Outcome<HANDLE> WindowsPlatform::OpenFile(const std::string& name, Access access, DWORD flags) {
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  if (HoldsTooLongName(WidePath(name))) return kNameTooLong;
  // Read and write shared, as DOS's compatibility mode asked of nobody, and
  // only an existing file: an open never creates and never shortens. Its
  // deletion is shared too, so that another run's replacement can move over
  // a file this one has open (this one reads on from the old file).
  const DWORD rights = access == Access::kRead    ? GENERIC_READ
                       : access == Access::kWrite ? GENERIC_WRITE
                                                  : GENERIC_READ | GENERIC_WRITE;
  const HANDLE file = CreateFileW(WidePath(name).c_str(), rights,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder refuses to open as a file with the access denial of any
    // file it may not open; which of the two it was is worth telling.
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(WidePath(name).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Refusal{DosError::kAccessDenied, ExtendedReason::kIsAFolder};
      }
    }
    return TranslateWin32Error(error, Call::kOpen);
  }
  // Both ways only a disk file.
  if (access == Access::kReadWrite && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return Refusal{DosError::kInvalidAccess};
  }
  return file;
}

Status WindowsPlatform::Create(std::string_view path, Spelling, Handle) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  if (HoldsTooLongName(WidePath(name))) return kNameTooLong;
  // CREATE_NEW: a file that appeared since the open keeps its contents.
  const HANDLE file = CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    return TranslateWin32Error(error, Call::kCreate);
  }
  CloseHandle(file);
  return {};
}

Outcome<Handle> WindowsPlatform::Duplicate(DWORD standard) {
  const HANDLE source = GetStdHandle(standard);
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return Hardware(HardwareFailure::kUnknownUnit);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastError(Call::kDevice);
  }
  return Keep(copy);
}

Outcome<Handle> WindowsPlatform::OpenDevice(Device device, Access access, const SerialSettings& serial) {
  const DWORD rights = access == Access::kRead ? GENERIC_READ : GENERIC_WRITE;
  const auto openNode = [rights](const wchar_t* node, DWORD sharing) {
    return CreateFileW(node, rights, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  switch (device) {
    case Device::kKeyboard: {
      // The keyboard itself, or standard input where there is no console.
      const HANDLE keyboard = OpenConsole(L"CONIN$");
      if (keyboard == INVALID_HANDLE_VALUE) return Duplicate(STD_INPUT_HANDLE);
      return Keep(keyboard);
    }
    case Device::kConsole:
      // Console output goes through standard output, and is redirected with it.
      return Duplicate(STD_OUTPUT_HANDLE);
    case Device::kStandardInput:
      return Duplicate(STD_INPUT_HANDLE);
    case Device::kScreen: {
      const HANDLE screen = OpenConsole(L"CONOUT$");
      if (screen == INVALID_HANDLE_VALUE) return Duplicate(STD_OUTPUT_HANDLE);
      return Keep(screen, true);
    }
    case Device::kCom1:
    case Device::kCom2: {
      // A serial port is never shared.
      const HANDLE port = openNode(device == Device::kCom1 ? L"\\\\.\\COM1" : L"\\\\.\\COM2", 0);
      if (port == INVALID_HANDLE_VALUE) return LastError(Call::kDevice);
      const Status applied = ApplySerial(port, serial);
      if (!applied.ok()) {
        CloseHandle(port);
        return applied.refusal();
      }
      return Keep(port);
    }
    case Device::kLpt1:
    case Device::kLpt2:
    case Device::kLpt3: {
      const wchar_t* node = device == Device::kLpt1   ? L"\\\\.\\LPT1"
                            : device == Device::kLpt2 ? L"\\\\.\\LPT2"
                                                      : L"\\\\.\\LPT3";
      const HANDLE printer = openNode(node, FILE_SHARE_READ | FILE_SHARE_WRITE);
      if (printer == INVALID_HANDLE_VALUE) return LastError(Call::kDevice);
      return Keep(printer);
    }
    case Device::kPipe:
      break;
  }
  return Hardware(HardwareFailure::kUnknownUnit);
}

HANDLE WindowsPlatform::Release(Handle handle) {
  if (handle < kFirstHandle) return INVALID_HANDLE_VALUE;
  const std::lock_guard<std::mutex> guard(slotsLock_);
  const std::size_t index = static_cast<std::size_t>(handle - kFirstHandle);
  if (index >= slots_.size()) return INVALID_HANDLE_VALUE;
  Slot& slot = slots_[index];
  const HANDLE released = slot.handle;
  slot = Slot{};
  return released;
}

Status WindowsPlatform::Close(Handle handle) {
  // The slot is released even when the close is refused.
  const HANDLE closing = Release(handle);
  if (closing == INVALID_HANDLE_VALUE) return Refusal{DosError::kInvalidHandle};
  if (!CloseHandle(closing)) return LastError(Call::kTransfer);
  return {};
}

Outcome<std::size_t> WindowsPlatform::Read(Handle handle, char* buffer, std::size_t count) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  std::size_t total = 0;
  // A pipe hands over what it has; only the end of the data may shorten a
  // read, as it would on a DOS file.
  while (total < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, kLargestTransfer));
    DWORD got = 0;
    if (!ReadFile(slot->handle, buffer + total, chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      return TranslateWin32Error(error, Call::kTransfer);
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

Outcome<std::size_t> WindowsPlatform::ReadAt(Handle handle, char* buffer, std::size_t count,
                                             std::int64_t offset) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  std::size_t total = 0;
  while (total < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, kLargestTransfer));
    OVERLAPPED where = AtOffset(static_cast<std::uint64_t>(offset) + total);
    DWORD got = 0;
    if (!ReadFile(slot->handle, buffer + total, chunk, &got, &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return TranslateWin32Error(error, Call::kTransfer);
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

Outcome<std::size_t> WindowsPlatform::Write(Handle handle, const char* bytes, std::size_t count) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  if (count == 0) return std::size_t{0};
  if (slot->screen) {
    const std::string shown = ShownOnScreen(std::string_view(bytes, count));
    const Outcome<std::size_t> written = WriteAll(slot->handle, shown.data(), shown.size());
    if (!written.ok()) return written;
    return written.value() == shown.size() ? count : 0;
  }
  return WriteAll(slot->handle, bytes, count);
}

Outcome<std::size_t> WindowsPlatform::WriteAt(Handle handle, const char* bytes, std::size_t count,
                                              std::int64_t offset) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  std::size_t total = 0;
  while (total < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, kLargestTransfer));
    OVERLAPPED where = AtOffset(static_cast<std::uint64_t>(offset) + total);
    DWORD put = 0;
    if (!WriteFile(slot->handle, bytes + total, chunk, &put, &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;
      return TranslateWin32Error(error, Call::kTransfer);
    }
    if (put == 0) break;
    total += put;
  }
  return total;
}

bool WindowsPlatform::IsCharacterDevice(Handle handle) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return false;
  // Pipes cannot be positioned or cut either.
  const DWORD type = GetFileType(slot->handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool WindowsPlatform::IsTerminal(Handle handle) {
  Slot* slot = Find(handle);
  DWORD mode = 0;
  return slot != nullptr && GetConsoleMode(slot->handle, &mode) != 0;
}

// Windows handles carry no DOS-style translation to switch off: the text
// mode of the C runtime sits above them, and is never used here.
Status WindowsPlatform::SetRawMode(Handle handle) {
  if (Find(handle) == nullptr) return Refusal{DosError::kInvalidHandle};
  return {};
}

namespace {

std::optional<FileIdentity> IdentityOf(HANDLE file) {
  const std::optional<EntryFacts> facts = FactsOf(file);
  if (!facts) return std::nullopt;
  return facts->identity;
}

std::optional<std::int64_t> SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return std::nullopt;
  return size.QuadPart;
}

}  // namespace

std::optional<FileIdentity> WindowsPlatform::Identity(Handle handle) {
  Slot* slot = Find(handle);
  if (slot == nullptr || GetFileType(slot->handle) != FILE_TYPE_DISK) return std::nullopt;
  if (std::optional<FileIdentity> identity = IdentityOf(slot->handle)) return identity;
  // A standard handle that Wine inherited from a POSIX shell (bash's >> or
  // 1<>) has no file information, only its file ID, and no volume: the
  // volume is that of a file open here under the same ID and of the same
  // size, so that CONS: onto the source is still seen for what it is.
  FILE_ID_INFO id{};
  if (!GetFileInformationByHandleEx(slot->handle, FileIdInfo, &id, sizeof id)) return std::nullopt;
  std::uint64_t file = 0;
  std::memcpy(&file, id.FileId.Identifier, sizeof file);
  if (id.VolumeSerialNumber != 0) return FileIdentity{id.VolumeSerialNumber, file};
  const std::optional<std::int64_t> size = SizeOf(slot->handle);
  const HANDLE self = slot->handle;
  const std::lock_guard<std::mutex> guard(slotsLock_);
  for (const Slot& other : slots_) {
    if (other.handle == INVALID_HANDLE_VALUE || other.handle == self) continue;
    const std::optional<FileIdentity> known = IdentityOf(other.handle);
    if (known && known->file == file && size && SizeOf(other.handle) == size) return known;
  }
  return FileIdentity{0, file};
}

Outcome<std::int64_t> WindowsPlatform::Size(Handle handle) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(slot->handle, &size)) return LastError(Call::kTransfer);
  return static_cast<std::int64_t>(size.QuadPart);
}

// The open took no status to answer from.
Outcome<std::int64_t> WindowsPlatform::OpenedSize(Handle handle) { return Size(handle); }

Status WindowsPlatform::Truncate(Handle handle, std::int64_t length) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  // The end of a file is set where its pointer stands: the pointer goes
  // there for the cut and back again.
  LARGE_INTEGER here{};
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(slot->handle, zero, &here, FILE_CURRENT)) return LastError(Call::kTransfer);
  LARGE_INTEGER end{};
  end.QuadPart = length;
  if (!SetFilePointerEx(slot->handle, end, nullptr, FILE_BEGIN)) return LastError(Call::kTransfer);
  const bool cut = SetEndOfFile(slot->handle) != 0;
  const DWORD error = GetLastError();
  SetFilePointerEx(slot->handle, here, nullptr, FILE_BEGIN);
  if (!cut) return TranslateWin32Error(error, Call::kTransfer);
  return {};
}

Status WindowsPlatform::Lock(Handle handle, LockMode mode) {
  Slot* slot = Find(handle);
  if (slot == nullptr) return Refusal{DosError::kInvalidHandle};
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(slot->handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) return {};
  const DWORD error = GetLastError();
  // A file system without locks: there is nobody to keep out.
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return {};
  return TranslateWin32Error(error, Call::kTransfer);
}

std::string WindowsPlatform::TemporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return "the temporary folder";
  return FromWide(std::wstring_view(folder, length), codePage_);
}

Outcome<Handle> WindowsPlatform::CreateTemporary() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return LastError(Call::kCreate);
  wchar_t name[MAX_PATH + 1];
  // Makes the file under a new name; the open below takes it over.
  if (GetTempFileNameW(folder, L"glt", 0, name) == 0) return LastError(Call::kCreate);
  // Deleted when its last handle closes, also when the process dies.
  const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileW(name);
    return TranslateWin32Error(error, Call::kCreate);
  }
  return Keep(file);
}

void WindowsPlatform::ResetDisks() {
  const std::lock_guard<std::mutex> guard(slotsLock_);
  for (const Slot& slot : slots_) {
    if (slot.handle != INVALID_HANDLE_VALUE && GetFileType(slot.handle) == FILE_TYPE_DISK) {
      FlushFileBuffers(slot.handle);
    }
  }
}

namespace {

// A symbolic link or a junction to a folder is a reparse point that is a
// folder; a link to a file opens as that file.
EntryKind KindOfAttributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kLinkToFolder : EntryKind::kFolder;
  }
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::kOther : EntryKind::kFile;
}

}  // namespace

Outcome<EntryKind> WindowsPlatform::KindOf(std::string_view path) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  const DWORD attributes = GetFileAttributesW(WidePath(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError(Call::kOpen);
  return KindOfAttributes(attributes);
}

Outcome<std::vector<FolderEntry>> WindowsPlatform::ListFolder(std::string_view path) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  std::wstring pattern = WidePath(name);
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastError(Call::kOpen);
  std::vector<FolderEntry> names;
  do {
    const std::wstring_view entry = found.cFileName;
    if (entry != L"." && entry != L"..") {
      names.push_back(FolderEntry{FromWide(entry, codePage_), KindOfAttributes(found.dwFileAttributes)});
    }
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return TranslateWin32Error(error, Call::kTransfer);
  return names;
}

// Windows finds a name in any case itself.
std::string WindowsPlatform::SpelledPath(std::string_view path) { return std::string(path); }

std::string WindowsPlatform::NameFromUtf8(std::string_view name) { return FromWide(ToWide(name, CP_UTF8), codePage_); }

Status WindowsPlatform::MakeFolder(std::string_view path) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  if (HoldsTooLongName(WidePath(name))) return kNameTooLong;
  const std::wstring wide = WidePath(name);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return Refusal{DosError::kAccessDenied, ExtendedReason::kNotAFolder};
  }
  return TranslateWin32Error(error, Call::kCreate);
}

int WindowsPlatform::LinkCount(Handle handle) {
  Slot* slot = Find(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  if (slot == nullptr || !GetFileInformationByHandle(slot->handle, &information) || information.nNumberOfLinks < 1) {
    return 1;
  }
  return static_cast<int>(information.nNumberOfLinks);
}

Outcome<Handle> WindowsPlatform::CreateReplacement(std::string_view path, Handle old) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  if (HoldsTooLongName(WidePath(name))) return kNameTooLong;
  const Slot* opened = Find(old);
  const Outcome<HANDLE> made = CreateReplacementFile(WidePath(name), opened != nullptr ? opened->handle : INVALID_HANDLE_VALUE);
  if (!made.ok()) return made.refusal();
  return Keep(made.value());
}

std::optional<std::string> WindowsPlatform::Below(Handle folder, std::string_view name) {
  // One step below the folder, never "..", "." or a path.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  const Slot* slot = Find(folder);
  if (slot == nullptr || slot->folder.empty()) return std::nullopt;
  return slot->folder + "/" + std::string(name);
}

// The folders of a target tree are reached by their paths, each opened as
// the entry itself below the top one: a reparse point (a link or a junction)
// there is refused by what its own handle tells, where POSIX refuses a link
// by never following one.
Outcome<Handle> WindowsPlatform::OpenFolderHandle(const std::string& path, DWORD flags) {
  const HANDLE folder = CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    flags, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return LastError(Call::kOpen);
  return Keep(folder, false, path);
}

Outcome<Handle> WindowsPlatform::OpenFolder(std::string_view path) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  return OpenFolderHandle(name, FILE_FLAG_BACKUP_SEMANTICS);
}

// The lock on the top folder is its open for adding files, shared with
// nobody else who asks the same: a second run's open is refused as a
// sharing violation. Files are made in it by their paths, which no share
// mode of the folder's own handle keeps out.
Outcome<Handle> WindowsPlatform::OpenTargetFolder(std::string_view path) {
  const std::string name(path);
  if (OnMissingDrive(name)) return Refusal{DosError::kInvalidDrive};
  const HANDLE folder = CreateFileW(WidePath(name).c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return LastError(Call::kOpen);
  return Keep(folder, false, name);
}

namespace {

constexpr Refusal kLinkThere{DosError::kAccessDenied, ExtendedReason::kSymbolicLink};

// Wine opens a POSIX link to a folder as that folder even as the entry
// itself, and tells it for a link by its name alone.
bool NamedAsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Why the entry open under file, opened as itself, is not read as a file
// of a target tree: a link, a folder, or what is no disk file (or cannot be
// told for one).
std::optional<Refusal> NotAFileToRead(HANDLE file) {
  const std::optional<EntryFacts> facts = FactsOf(file);
  if (!facts || GetFileType(file) != FILE_TYPE_DISK) return Refusal{DosError::kInvalidAccess, ExtendedReason::kNotAFile};
  if (facts->IsLink()) return kLinkThere;
  if ((facts->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Refusal{DosError::kAccessDenied, ExtendedReason::kIsAFolder};
  }
  return std::nullopt;
}

}  // namespace

Outcome<Handle> WindowsPlatform::MakeFolderIn(Handle folder, std::string_view name) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Refusal{DosError::kPathNotFound};
  if (const Status made = MakeFolder(*path); !made.ok()) return made.refusal();
  const Outcome<Handle> opened = OpenFolderHandle(*path, kEntryItself);
  if (!opened.ok()) return opened;
  const std::optional<EntryFacts> facts = FactsOf(Find(opened.value())->handle);
  if (!facts || facts->IsLink() || NamedAsLink(WidePath(*path))) {
    static_cast<void>(Close(opened.value()));
    return facts ? kLinkThere : Refusal{DosError::kAccessDenied};
  }
  return opened;
}

Outcome<std::vector<FolderEntry>> WindowsPlatform::ListFolderIn(Handle folder) {
  const Slot* slot = Find(folder);
  if (slot == nullptr || slot->folder.empty()) return Refusal{DosError::kInvalidHandle};
  const std::string path = slot->folder;
  return ListFolder(path);
}

Outcome<Handle> WindowsPlatform::OpenIn(Handle folder, std::string_view name) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Refusal{DosError::kPathNotFound};
  const Outcome<HANDLE> opened = OpenFile(*path, Access::kRead, kEntryItself);
  if (!opened.ok()) return opened.refusal();
  // Opened only to see what it is, and then never read.
  if (const std::optional<Refusal> refused = NotAFileToRead(opened.value())) {
    CloseHandle(opened.value());
    return *refused;
  }
  return Keep(opened.value());
}

// Windows has no files without a name to give one later: a new file is a
// hidden replacement as any other.
Outcome<Handle> WindowsPlatform::CreateNewIn(Handle folder, std::string_view name, Handle) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Refusal{DosError::kPathNotFound};
  return CreateReplacement(*path, -1);
}

// The name is created empty at once, as DOS created it, and the new file is
// a hidden replacement of it: a break removes that and leaves the name
// empty.
Outcome<Handle> WindowsPlatform::CreateDestinationIn(Handle folder, std::string_view name, Handle like) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Refusal{DosError::kPathNotFound};
  if (const Status made = Create(*path, Spelling::kExact, like); !made.ok()) return made.refusal();
  return CreateReplacement(*path, -1);
}

Outcome<Handle> WindowsPlatform::CreateReplacementIn(Handle folder, std::string_view name, Handle old) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Refusal{DosError::kPathNotFound};
  return CreateReplacement(*path, old);
}

// A folder is only read from: its close loses nothing.
void WindowsPlatform::CloseFolder(Handle folder) { static_cast<void>(Close(folder)); }

Status WindowsPlatform::CommitReplacement(Handle replacement) {
  const HANDLE file = Release(replacement);
  if (file == INVALID_HANDLE_VALUE) return Refusal{DosError::kInvalidHandle};
  return CommitReplacementFile(file);
}

void WindowsPlatform::DiscardReplacement(Handle replacement) {
  const HANDLE file = Release(replacement);
  if (file != INVALID_HANDLE_VALUE) DiscardReplacementFile(file);
}

HostConditions WindowsPlatform::Conditions() { return {}; }

std::vector<std::string> WindowsPlatform::Arguments() { return arguments_; }

std::string_view WindowsPlatform::HostLineEnd() { return kDosLineEnd; }

// What Win32 refuses in a name, beyond the separators and the wildcards.
std::string_view WindowsPlatform::RefusedNameBytes() { return "\"<>|:"; }

// Win32 takes a ".." off the name before the file system sees it.
bool WindowsPlatform::ParentInFileSystem() { return false; }

ReservedName WindowsPlatform::ReservedNameOf(std::string_view name) {
  // The last component, without its extension and the blanks before it:
  // Windows opens "sub\con.txt" and "Con " as its console.
  const std::size_t slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper(name);
  for (char& byte : upper) byte = UpperCase(byte);
  if (upper == "CON") return ReservedName::kConsole;
  if (upper == "NUL") return ReservedName::kNull;
  if (upper == "AUX" || upper == "PRN") return ReservedName::kPort;
  const bool numbered = upper.size() == 4 && upper[3] >= '1' && upper[3] <= '9';
  if (numbered && (upper.starts_with("COM") || upper.starts_with("LPT"))) return ReservedName::kPort;
  return ReservedName::kNone;
}

// A pipe's buffer is fixed when the pipe is made: nothing to ask for.
std::size_t WindowsPlatform::PipeBuffer(Handle, std::size_t) { return 0; }

std::wstring WindowsPlatform::WidePath(std::string_view path) {
  const std::lock_guard<std::mutex> guard(unspeltLock_);
  return Win32PathOf(path, codePage_, unspelt_);
}

}  // namespace gleantxt
