#pragma once
// The operating-system services gleantxt uses, in the shape the DOS services
// gave them. Nothing outside platform/ talks to the operating system; every
// implementation (POSIX, Windows, the in-memory fake) answers in the same DOS
// vocabulary, so the ErrorCode tables of the file layer hold on every host.
//
// Calls that can be refused return a Status or an Outcome. A refusal is never
// an exception here: the file layer decides what a refusal means for the file
// it is opening, reading or writing, and raises the ErrorCode itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class Status {
 public:
  Status() = default;
  Status(Refusal refusal) : refusal_(refusal) {}  // NOLINT: a refusal is a status
  bool ok() const { return !refusal_.has_value(); }
  const Refusal& refusal() const { return *refusal_; }

 private:
  std::optional<Refusal> refusal_;
};

template <typename T>
class Outcome {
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

// The DOS line end: every console line and, as the DOS tool wrote them,
// every line of the destination end with it.
inline constexpr std::string_view kDosLineEnd = "\r\n";

using Handle = int;

enum class Access { kRead, kWrite };

// How the last component of a path is matched on a host whose disks tell
// letter case apart: in any case (the exact spelling first), as DOS matched
// it and as a source is found; or exactly as written, as a destination is,
// so that writing NOTES.TXT never opens, truncates or replaces notes.txt.
// A host whose disks fold case themselves (Windows) matches as they do
// either way. Folders on the way are matched in any case.
enum class Spelling { kAnyCase, kExact };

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

class Platform {
 public:
  virtual ~Platform() = default;

  // --- The run ---------------------------------------------------------------

  // The DOS version this platform stands for and its memory: a version
  // below 2.10 or too little memory ends the run with the start-up message.
  virtual HostConditions Conditions() = 0;
  // The arguments of the program, its own name left out, one string each as
  // the host hands them over: on POSIX the argument vector, on Windows the
  // command line split by the host's own rules (double quotes group and are
  // removed). Nothing is cut: DOS's 127 bytes belonged to its program
  // segment prefix.
  virtual std::vector<std::string> Arguments() = 0;
  // Replaces the platform's handling of hardware failures (and of a broken
  // pipe) for the run, so that a failure comes back as a refusal instead of a
  // question to the user or the end of the process. Put back by
  // RestoreFailureHandling.
  virtual void TakeOverFailureHandling() = 0;
  virtual void RestoreFailureHandling() = 0;

  // --- The console -----------------------------------------------------------

  // Whether standard handle 0 (input), 1 (output) or 2 (error) is the
  // console rather than a file or another device.
  virtual bool IsConsole(int standardHandle) = 0;
  // The line end of the host's own text, which --help and --version use so
  // that a script compares them as it compares any tool's: LF on POSIX,
  // CR LF on Windows. The DOS texts keep kDosLineEnd everywhere.
  virtual std::string_view HostLineEnd() = 0;
  // Writes to standard output: the help screen and the version line. A
  // refused or short write is not reported: a text that cannot be shown must
  // not stop the run's end.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // Writes to standard error: every message about a failure. Not reported
  // either, for the same reason.
  virtual void WriteStandardError(std::string_view bytes) = 0;
  virtual void Delay(int milliseconds) = 0;
  // Throws away every key already typed, then waits for one key, without
  // echo. The console is left as it was found, also when a break ends the
  // process during the wait.
  virtual void FlushAndReadKey() = 0;

  // --- Drives and directories ------------------------------------------------

  // The current drive letter, upper case.
  virtual char CurrentDrive() = 0;
  // The current directory of a drive, without drive, leading or trailing '/',
  // components separated by '/', spelt as the host spells it (callers fold the
  // case); empty for the root. Nothing when the drive has none. Every other
  // byte, '\' included, belongs to a component: a POSIX directory may be
  // called "x\y".
  virtual std::optional<std::string> CurrentDirectory(char drive) = 0;
  // The bytes beyond 0x00 to 0x1F that the host never takes in a file or
  // directory name: a name holding one is refused before the host is asked.
  // POSIX takes them all; Windows refuses " < > | and ':' (a drive's colon is
  // not part of a name). The separators and the wildcards have rules of
  // their own and are not listed.
  virtual std::string_view RefusedNameBytes() = 0;

  // --- Files -----------------------------------------------------------------
  // A path is a drive, its ':' and the components from the root, each after
  // a '/': "C:/DIR/Name.ext". '/' alone separates, since no host takes it in
  // a name; every other byte is part of a component, and a component may be
  // as long as the host allows. Its letters are matched whatever their case,
  // the exact spelling first, the last component as the Spelling says; a file
  // that is created takes the case written in the path.

  // Opens an existing file. Never creates, never shortens, never waits: a
  // pipe without a writer opens for reading (and reads as empty), one without
  // a reader is refused for writing as an unknown unit. A missing file is
  // kFileNotFound when its directory exists, kPathNotFound when it does not.
  virtual Outcome<Handle> Open(std::string_view path, Access access, Spelling spelling) = 0;
  // Creates the file empty when it is missing and closes it again. An
  // existing file is left untouched: creation never destroys data.
  virtual Status Create(std::string_view path, Spelling spelling) = 0;
  // Opens a device for reading or writing. A device that is not there is a
  // refusal with HardwareFailure::kUnknownUnit.
  virtual Outcome<Handle> OpenDevice(Device device, Access access,
                                     const SerialSettings& serial) = 0;
  // Closes the handle; it is released even when the close is refused.
  virtual Status Close(Handle handle) = 0;
  // Reads up to count bytes; fewer only at the end of the data.
  virtual Outcome<std::size_t> Read(Handle handle, char* buffer, std::size_t count) = 0;
  // Reads up to count bytes from an offset of a disk file, in one call and
  // without a move of the file pointer first; fewer only at the end of the
  // data. Where the file pointer stands afterwards is not said.
  virtual Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count,
                                      std::int64_t offset) = 0;
  // Writes count bytes and gives the number accepted, fewer when the medium
  // is full. A write of zero bytes cuts the file at its pointer.
  virtual Outcome<std::size_t> Write(Handle handle, const char* bytes,
                                     std::size_t count) = 0;
  // Whether the handle is a character device rather than a disk file.
  virtual bool IsCharacterDevice(Handle handle) = 0;
  // Whether the handle is a terminal (a console), which someone watches as
  // the output comes.
  virtual bool IsTerminal(Handle handle) = 0;
  // Switches a character device to untranslated transfer.
  virtual Status SetRawMode(Handle handle) = 0;
  // The identity of the open file; nothing for a device or when unknown.
  virtual std::optional<FileIdentity> Identity(Handle handle) = 0;
  // The length in bytes of an open disk file; a refusal as for Read.
  virtual Outcome<std::int64_t> Size(Handle handle) = 0;
  // Sets the length of an open disk file; the bytes past it are gone. The
  // file pointer does not move. A refusal as for Write.
  virtual Status Truncate(Handle handle, std::int64_t length) = 0;
  // Takes an advisory lock of the operating system on the whole open file,
  // without waiting; the handle's close releases it. Success also when the
  // file system keeps no locks at all. When another holds a lock that
  // conflicts, a refusal: kAccessDenied with ExtendedReason::kLockViolation.
  virtual Status Lock(Handle handle, LockMode mode) = 0;
  // A new, empty file without a name in the host's folder for temporary
  // files, open for reading and writing. Nothing of it outlives its handle,
  // also when the process dies. A refusal as for Create.
  virtual Outcome<Handle> CreateTemporary() = 0;
  // Where CreateTemporary makes its files, as a message names it: on POSIX
  // "TMPDIR=FOLDER", or "/tmp" when TMPDIR is unset or empty; on Windows the
  // temporary folder.
  virtual std::string TemporaryFolder() = 0;
  // Flushes and resets the disks, before a write-protect failure is reported.
  virtual void ResetDisks() = 0;

  // --- Files replaced whole --------------------------------------------------
  // A file is replaced by writing the new contents to a replacement beside it
  // and moving that over it in one step: until the move, the old file is
  // whole and readable by name; after it, the new one is; a reader that had
  // the old one open keeps reading it. These three calls, and Write, Size,
  // Truncate, Identity and Close on the handles they give, may be made from
  // several threads at once, each thread with handles of its own.

  // The number of names (hard links) of an open disk file; 1 when the host
  // cannot tell. A file of more than one name cannot be replaced without
  // parting its names, so its caller writes it in place.
  virtual int LinkCount(Handle handle) = 0;
  // A new, empty file for writing, made in the folder of the file that path
  // names (its last component spelt exactly as written, as with
  // Spelling::kExact; the final target when that is a symbolic link), under
  // a hidden name that marks it as this program's: ".NAME.gleantxt-XXXXXX" on POSIX,
  // hidden "NAME.gleantxt-XXXXXX" on Windows. When that file exists the
  // replacement takes its mode (its attributes on Windows) and, where the
  // host permits, its owner and group. The path's own file is not touched.
  //
  // Until it is committed or discarded, the replacement is removed when the
  // process is ended by a signal that can be caught (POSIX: SIGINT, SIGTERM,
  // SIGHUP, SIGQUIT, and SIGPIPE sent by another process; Windows: Ctrl-C,
  // Ctrl-Break and the console's close), from whatever thread, while
  // failure handling is taken over; the process then ends by that signal as
  // it would have. A process killed outright leaves at most this hidden
  // file behind, never a damaged old file.
  //
  // Success: the handle. Failure: nothing is left behind, and the refusal is
  // one a Create of a file in that folder would give (a missing folder
  // kPathNotFound, one that cannot be written kAccessDenied, a full one
  // kAccessDenied with ExtendedReason::kNoDirectoryEntry); a mode or an
  // owner that cannot be given to it is kAccessDenied.
  virtual Outcome<Handle> CreateReplacement(std::string_view path) = 0;
  // Closes the replacement and moves it over the file it was made for, in
  // one step of the host (rename; a replacing MoveFileEx). Success: that
  // path names the new file; the old one is gone once nobody has it open.
  // Failure: the replacement is removed, the old file (or its absence) is as
  // it was, and the refusal says why (kAccessDenied with
  // ExtendedReason::kSharingViolation where another program keeps the old
  // file from being replaced). Either way the handle is released.
  virtual Status CommitReplacement(Handle replacement) = 0;
  // Closes and removes the replacement; the file it was made for is as it
  // was. The handle is released whatever happens.
  virtual void DiscardReplacement(Handle replacement) = 0;
};

}  // namespace gleantxt
