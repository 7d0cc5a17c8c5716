#pragma once
// An in-memory platform for tests: a console that records every byte, a file
// system of drive C:, devices that record what they are sent, and a fault
// that can be set on any call.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace gleantxt {

class FakePlatform : public Platform {
 public:
  enum class Call {
    kOpen, kCreate, kOpenDevice, kClose, kRead, kWrite, kSetRaw, kSize, kTruncate, kLock, kCreateTemporary,
    kKindOf, kListFolder, kMakeFolder,
    // The replacement's creation, the copy of the old file's mode to it, and
    // its move over the old file.
    kCreateReplacement, kCopyMode, kCommitReplacement,
    // The opening of a target tree's top folder; the calls below it are
    // counted and broken as the path calls they stand for (MakeFolderIn as
    // kMakeFolder, ListFolderIn as kListFolder, OpenIn as kOpen,
    // CreateNewIn, CreateDestinationIn and CreateReplacementIn as
    // kCreateReplacement).
    kOpenTargetFolder,
  };

  struct FakeFile {
    std::string bytes;
    bool readOnly = false;
    // Read as a stream: each byte once, whatever the file pointer says.
    bool characterDevice = false;
    // A lock another process holds on the file.
    std::optional<LockMode> foreignLock;
    bool terminal = false;
    // At most this many bytes for each read, wherever it starts, as a host
    // may give fewer than asked before the end (a network file system, a
    // FUSE file); 0: as many as asked.
    std::size_t readPiece = 0;
  };

  struct Fault {
    Call call;
    int occurrence;  // 1 for the first call of that kind
    std::optional<Refusal> refusal;
    // For a write: accept only this many bytes instead of refusing.
    std::optional<std::size_t> accepted;
  };

  FakePlatform();

  // --- What a test sets ---
  DosVersion version{5, 0};
  bool memoryAvailable = true;
  std::vector<std::string> arguments;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  // The largest buffer standard output, a pipe, can be given; 0: it is no
  // pipe. What was asked for is kept.
  std::size_t pipeBufferLimit = 0;
  std::size_t pipeBufferAsked = 0;
  bool errorIsConsole = false;
  std::size_t terminalColumns = 80;  // of standard error, when it is a terminal
  std::string hostLineEnd = "\n";  // a POSIX host's; "\r\n" for Windows
  std::string currentDirectory = "WORK";  // of drive C:, as the host spells it
  std::string refusedNameBytes;           // none, as on POSIX
  // Whether a ".." is the file system's, as on POSIX; the fake itself never
  // resolves one, so a test that sets it looks at the paths alone.
  bool parentInFileSystem = false;
  // The host's device names, by typed name; none, as on POSIX.
  std::map<std::string, ReservedName> reservedNames;
  std::optional<std::size_t> diskCapacity;  // total bytes all files may hold
  std::set<Device> missingDevices;
  // When set, standard output is this file (as with 1<> FILE), and there is
  // no terminal: CONS:, and SCRN: falling back to standard output, reach it.
  std::optional<std::string> standardOutputFile;
  // When set, standard input is this file; else it is empty.
  std::optional<std::string> standardInputFile;
  std::set<Device> terminals;
  // What a device takes in all before it takes nothing more, as a full
  // medium would; no entry: no end.
  std::map<Device, std::size_t> deviceRoom;
  std::vector<Fault> faults;

  // Adds a file (its directories too) under a full path such as C:\WORK\A.OPL.
  std::shared_ptr<FakeFile> AddFile(const std::string& path, std::string bytes);
  // Makes a second name of an existing file.
  void AddLink(const std::string& path, const std::string& existing);
  void AddDirectory(const std::string& path);
  bool HasFile(const std::string& path) const;
  // The bytes of a file; empty when it is missing.
  std::string FileBytes(const std::string& path) const;
  // The name a file was stored under, in its original case.
  std::string StoredName(const std::string& path) const;

  // --- What a test reads ---
  std::string output;  // every byte written to standard output, in order
  std::string errors;  // every byte written to standard error, in order
  std::map<Device, std::string> deviceOutput;
  std::vector<Call> calls;  // every file call, in order
  int keysRead = 0;
  int delays = 0;
  int takeOvers = 0;
  int restores = 0;
  int diskResets = 0;
  // Whether the ending signals are held now, and how often they were.
  bool signalsHeld = false;
  int holds = 0;
  // Whether moves are flushed (FlushBeforeMoves).
  bool durable = false;
  // The processor ThisProcessor gives (-1: a host with one), and the one
  // the last thread was kept off.
  int processor = 0;
  std::optional<int> keptOff;
  std::size_t OpenHandles() const { return handles_.size(); }
  // Unnamed files made by CreateTemporary and not yet closed.
  std::size_t OpenTemporaries() const;
  // The lock a handle of this process holds on a file, if any.
  std::optional<LockMode> LockOn(const std::string& path) const;
  int CallCount(Call call) const;
  // The full paths of every file, in upper case, replacements included.
  std::vector<std::string> FileKeys() const;

  // --- Platform ---
  // ReadAt is counted and broken as a read. IsTerminal holds for CONS: when
  // standard output is the console, the devices listed in terminals and the
  // files marked as one. Folders are listed with their names in upper case,
  // files as stored. A replacement is named "C:\DIR\.NAME.gleantxt-N", N
  // counting the replacements made; a file of CreateNew is one too, counted
  // and broken as a replacement, that its commit refuses to put over a file
  // that took its name meanwhile.
#define GLEANTXT_PLATFORM_CALL GLEANTXT_PLATFORM_OVERRIDE
#include "platform/PlatformCalls.def"
#undef GLEANTXT_PLATFORM_CALL

  // The settings of the last serial port opened.
  std::optional<SerialSettings> lastSerial;

 private:
  struct OpenHandle {
    std::shared_ptr<FakeFile> file;  // null for a named device
    std::optional<Device> device;
    Access access = Access::kRead;
    std::size_t pointer = 0;
    std::optional<LockMode> lock;
    bool temporary = false;
  };
  // A replacement: its own key and that of the file it replaces, with the
  // name to store that under.
  struct Replacement {
    std::string key;
    std::string targetKey;
    std::string targetName;
    // Made by CreateNewIn: never put over a file that took the name
    // meanwhile.
    bool onlyNew = false;
    // The file it replaces, which its commit replaces only while the name
    // still holds it.
    std::shared_ptr<FakeFile> replaced;
  };
  // The path of the name below a folder handle; nothing for another handle.
  std::optional<std::string> Below(Handle folder, std::string_view name) const;

  static std::string Key(std::string_view path);
  // The fault set for this call, if any; counts the call.
  const Fault* Record(Call call);
  std::size_t DiskUsed() const;

  std::map<std::string, std::shared_ptr<FakeFile>> files_;
  std::map<std::string, std::string> storedNames_;
  std::set<std::string> directories_;
  std::map<Handle, OpenHandle> handles_;
  std::map<Call, int> callCounts_;
  std::map<Device, std::size_t> deviceTaken_;
  Handle nextHandle_ = 5;
  std::map<Handle, Replacement> replacements_;
  // The folders of target trees open, by handle: their paths.
  std::map<Handle, std::string> folders_;
  int replacementsMade_ = 0;
  // A destination's second thread writes while the first reads: the
  // transfers, and the record of every call, take turns.
  std::recursive_mutex lock_;
};

}  // namespace gleantxt
