#pragma once
// The operating-system services gleantxt uses, in the shape the DOS services
// gave them. Nothing outside platform/ talks to the operating system; every
// implementation (POSIX, Windows, the in-memory fake) answers in the same DOS
// vocabulary, so the ErrorCode tables of the file layer hold on every host.
// The calls themselves, each with what it promises, are listed once in
// PlatformCalls.def.
//
// Calls that can be refused return a Status or an Outcome. A refusal is never
// an exception here: the file layer decides what a refusal means for the file
// it is opening, reading or writing, and raises the ErrorCode itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text/DosLineEnd.h"

namespace gleantxt {

struct DosVersion {
  int major = 0;
  int minor = 0;
};

// What DOS told a program of itself before it began. Constant on today's
// hosts, which stand for DOS 5.0 with memory enough; asked for once.
struct HostConditions {
  DosVersion version{5, 0};
  // Whether the memory granted can hold the program's data and stack.
  bool enoughMemory = true;
};

// The plain reason for a refused call, numbered as DOS numbers it.
enum class DosError : std::uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kGeneralFailure = 31,
  // The reader of a pipe has gone.
  kBrokenPipe = 109,
};

// What the extended error information adds to a refusal. kNone means the
// platform has no extended reason to give.
enum class ExtendedReason : std::uint16_t {
  kNone = 0,
  kAccessDenied = 5,
  kSharingViolation = 0x20,
  kLockViolation = 0x21,
  kNoDirectoryEntry = 0x52,
  // Reasons that DOS had no word for and today's hosts do, numbered as
  // Windows numbers them.
  kDiskFull = 0x27,           // no room left on the disk, at any call
  kNameTooLong = 0xCE,        // a name longer than the host takes
  kNotAFolder = 0x10B,        // a folder wanted where a file stands
  kIsAFolder = 0x150,         // a file wanted where a folder stands
  // Not DOS's, whose disks had no links: a symbolic link stands where the
  // call follows none.
  kSymbolicLink = 0x100,
  // Not DOS's either: the name no longer names the file the run opened
  // there (another file was put there meanwhile), so it is not replaced.
  kOtherFile = 0x101,
  // A FIFO, a socket or a device stands where a file would be replaced.
  kNotAFile = 0x102,
};

// A failure of the hardware under a call, as the critical-error handler would
// have been told of it. The file layer turns each into an ErrorCode at once;
// nobody is ever asked to retry.
enum class HardwareFailure {
  kNone,
  kWriteProtected,
  kUnknownUnit,
  kNotReady,
  kUnknownMedia,
  kOutOfPaper,
  kWriteFault,
  kSharingViolation,
  kLockViolation,
  kOther,
};

struct Refusal {
  DosError error = DosError::kGeneralFailure;
  ExtendedReason extended = ExtendedReason::kNone;
  HardwareFailure hardware = HardwareFailure::kNone;
};

// A hardware failure under a call, the plain reason left general.
constexpr Refusal Hardware(HardwareFailure failure) {
  return {DosError::kGeneralFailure, ExtendedReason::kNone, failure};
}

// A result is looked at: one left aside says why, with static_cast<void>.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Refusal refusal) : refusal_(refusal) {}  // NOLINT: a refusal is a status
  bool ok() const { return !refusal_.has_value(); }
  const Refusal& refusal() const { return *refusal_; }

 private:
  std::optional<Refusal> refusal_;
};

template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : value_(value) {}                 // NOLINT: a value is an outcome
  Outcome(Refusal refusal) : status_(refusal) {}      // NOLINT: so is a refusal
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  const Refusal& refusal() const { return status_.refusal(); }
  T value() const { return value_; }

 private:
  T value_{};
  Status status_;
};

// What a name's bytes 0x80 to 0x9F are on this host. On Windows names come
// in the console's code page, where they are letters (ü, é, Ç in code page
// 850); elsewhere a name is bytes of no declared set, and a terminal that
// reads Latin-1 obeys them as controls.
#ifdef _WIN32
inline constexpr bool kHighControlsAreLetters = true;
#else
inline constexpr bool kHighControlsAreLetters = false;
#endif

using Handle = int;

// kReadWrite opens only a disk file, both ways at once: a destination
// looked at, then written, under one open.
enum class Access { kRead, kWrite, kReadWrite };

// How the last component of a path is matched on a host whose disks tell
// letter case apart: in any case (the exact spelling first), as DOS matched
// it and as a source is found; or exactly as written, as a destination is,
// so that writing NOTES.TXT never opens, truncates or replaces notes.txt.
// A host whose disks fold case themselves (Windows) matches as they do
// either way. Folders on the way are matched in any case, but for a path
// made of names that folder listings gave (kListed): every component is
// then taken as written, and none is looked up on the way.
enum class Spelling { kAnyCase, kExact, kListed };

// An advisory lock on a whole file: many readers, or one writer.
enum class LockMode { kShared, kExclusive };

// The device names the program knows, each opened by the platform's own means.
// kPipe is a name without a device on any host: the file layer refuses it
// before asking, and OpenDevice gives it HardwareFailure::kUnknownUnit.
// kConsole is standard output; kStandardInput is standard input, whatever it
// is (kKeyboard is the keyboard itself where the host has one).
enum class Device { kKeyboard, kScreen, kConsole, kCom1, kCom2, kLpt1, kLpt2, kLpt3, kPipe, kStandardInput };

// Line settings for a serial port; an unset field keeps the port's own value.
struct SerialSettings {
  std::optional<int> baud;
  std::optional<char> parity;  // 'N', 'E', 'O', 'M' or 'S'
  std::optional<int> dataBits;
  std::optional<int> stopBits;
};

// Identifies one file whatever name reached it (device and inode, volume and
// file index).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An implementation declares its overrides of every call in its class:
//   #define GLEANTXT_PLATFORM_CALL GLEANTXT_PLATFORM_OVERRIDE
//   #include "platform/PlatformCalls.def"
//   #undef GLEANTXT_PLATFORM_CALL
#define GLEANTXT_PLATFORM_OVERRIDE(result, name, parameters, arguments) result name parameters override;
// A file name that the host takes for one of its own devices.
enum class ReservedName {
  kNone,
  kConsole,  // CON
  kNull,     // NUL
  kPort,     // AUX, PRN, COM1 to COM9, LPT1 to LPT9: a port or a printer
};

// What a folder walk meets at a path.
enum class EntryKind {
  kFile,          // a disk file, or a symbolic link to one
  kFolder,
  kLinkToFolder,  // a symbolic link (a junction on Windows) to a folder
  kOther,         // a device, a pipe, a socket, a link to nothing
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  // The entry is a symbolic link (whatever kind it leads to): a target
  // tree never writes through one.
  bool link = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

#define GLEANTXT_PLATFORM_CALL(result, name, parameters, arguments) virtual result name parameters = 0;
#include "platform/PlatformCalls.def"
#undef GLEANTXT_PLATFORM_CALL
};

}  // namespace gleantxt
