// A fault at every file call of a conversion, one at a time: every refusal
// reason and every hardware failure at each open, create, read, lock, write
// and close, a disk that fills at each write of the destination and short
// writes of a piped source's copy; for a piped source, at each call of its
// copy too. What the run must leave behind is worked out from a clean run's
// call log and the fault's place in it: the
// console shows the message of the failure, the source is untouched, and the
// destination holds exactly what was handed on before the fault (a failed
// write, refused or taken in part, leaves the complete lines of what the
// disk took, and a refused cut leaves the old contents whole; after any
// other failure every line accepted so far is written out at the end of the
// run). The destination is written to a replacement that moves over the
// old file at the end, or at a failure with the whole lines it holds; a
// refused creation of it or copy of the old file's mode leaves the old file
// as it was, and so does a refused move. The rules hold whatever the
// platform is handed at a time: the
// matrix runs with the write-outs handed on one by one and each block read
// on its own, and with both gathered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/Program.h"
#include "support/ConsoleTexts.h"
#include "support/FakePlatform.h"
#include "support/PlatformWrapper.h"

namespace gleantxt {
namespace {

using Call = FakePlatform::Call;

constexpr const char* kSource = "C:/WORK/SRC.OPL";
constexpr const char* kDestination = "C:/WORK/DST.TXT";

// Every file call, with what it concerned, in the order made.
struct Logged {
  Call call;
  std::string path;       // open and create
  Handle handle = -1;     // the handle used, or the one an open gave
  Access access = Access::kRead;  // open
  std::int64_t at = 0;    // read: where the file pointer stood
  std::size_t count = 0;  // read: bytes got; write: bytes given
};

class Recorder : public PlatformWrapper {
 public:
  explicit Recorder(FakePlatform& fake) : PlatformWrapper(fake), fake_(fake) {}
  std::vector<Logged> log;

  Outcome<Handle> CreateReplacement(std::string_view path, Handle old) override {
    const int modeCopies = fake_.CallCount(Call::kCopyMode);
    const Outcome<Handle> made = PlatformWrapper::CreateReplacement(path, old);
    log.push_back({Call::kCreateReplacement, std::string(path), made.ok() ? made.value() : -1, Access::kWrite});
    // The old file's mode is copied within the creation, and can be refused
    // on its own.
    if (fake_.CallCount(Call::kCopyMode) > modeCopies) log.push_back({Call::kCopyMode, std::string(path)});
    return made;
  }
  // A new destination's file, made in its folder: the fake breaks it as a
  // replacement's creation, and it is written as one.
  Outcome<Handle> CreateDestinationIn(Handle folder, std::string_view name, Handle like) override {
    const Outcome<Handle> made = PlatformWrapper::CreateDestinationIn(folder, name, like);
    log.push_back({Call::kCreateReplacement, std::string(name), made.ok() ? made.value() : -1, Access::kWrite});
    return made;
  }
  Status CommitReplacement(Handle replacement) override {
    log.push_back({Call::kCommitReplacement, "", replacement});
    return PlatformWrapper::CommitReplacement(replacement);
  }

  Outcome<Handle> Open(std::string_view path, Access access, Spelling spelling) override {
    const Outcome<Handle> opened = PlatformWrapper::Open(path, access, spelling);
    log.push_back({Call::kOpen, std::string(path), opened.ok() ? opened.value() : -1, access});
    return opened;
  }
  Outcome<std::int64_t> Size(Handle handle) override {
    log.push_back({Call::kSize, "", handle});
    return PlatformWrapper::Size(handle);
  }
  // The fake counts and breaks it as a Size.
  Outcome<std::int64_t> OpenedSize(Handle handle) override {
    log.push_back({Call::kSize, "", handle});
    return PlatformWrapper::OpenedSize(handle);
  }
  Status Truncate(Handle handle, std::int64_t length) override {
    log.push_back({Call::kTruncate, "", handle});
    return PlatformWrapper::Truncate(handle, length);
  }
  Status Lock(Handle handle, LockMode mode) override {
    log.push_back({Call::kLock, "", handle});
    return PlatformWrapper::Lock(handle, mode);
  }
  Outcome<Handle> CreateTemporary() override {
    const Outcome<Handle> made = PlatformWrapper::CreateTemporary();
    log.push_back({Call::kCreateTemporary, "", made.ok() ? made.value() : -1, Access::kWrite});
    return made;
  }
  Status Create(std::string_view path, Spelling spelling, Handle like) override {
    log.push_back({Call::kCreate, std::string(path), -1, Access::kWrite});
    return PlatformWrapper::Create(path, spelling, like);
  }
  Status Close(Handle handle) override {
    log.push_back({Call::kClose, "", handle});
    return PlatformWrapper::Close(handle);
  }
  Outcome<std::size_t> Read(Handle handle, char* buffer, std::size_t count) override {
    const Outcome<std::size_t> got = PlatformWrapper::Read(handle, buffer, count);
    log.push_back({Call::kRead, "", handle, Access::kRead, pointers_[handle], got.ok() ? got.value() : 0});
    if (got.ok()) pointers_[handle] += static_cast<std::int64_t>(got.value());
    return got;
  }
  Outcome<std::size_t> Write(Handle handle, const char* bytes, std::size_t count) override {
    log.push_back({Call::kWrite, "", handle, Access::kWrite, 0, count});
    return PlatformWrapper::Write(handle, bytes, count);
  }
  Outcome<std::size_t> ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) override {
    const Outcome<std::size_t> got = PlatformWrapper::ReadAt(handle, buffer, count, offset);
    log.push_back({Call::kRead, "", handle, Access::kRead, offset, got.ok() ? got.value() : 0});
    return got;
  }

 private:
  FakePlatform& fake_;
  std::map<Handle, std::int64_t> pointers_;
};

// What a call of the clean run did for the conversion.
enum class Step {
  kProbeOpen, kSourceOpen, kDestinationOpen, kDestinationCreate, kDestinationReopen,
  kProbeClose, kSourceClose, kDestinationClose, kRead, kCut, kWriteOut,
  // The look for a program at the destination, before it is opened for
  // writing; or the open of it for reading and writing, where the look is
  // made, that stays open for the writing.
  kGuardOpen, kGuardRead, kGuardClose, kDestinationOpenBoth,
  kSourceLock, kDestinationLock, kSourceSize, kSourceSizeAtEnd,
  // The copy of a source that cannot be positioned: the probe's handle is
  // read whole into an unnamed file, then closed (kProbeClose).
  kCopyCreate, kCopyRead, kCopyWrite,
  // The replacement of the destination: made, given the old file's mode,
  // moved over it.
  kReplacementCreate, kModeCopy, kReplacementMove,
  // The old file read while the replacement is written, to leave it as it
  // was when the new text is the same.
  kOldRead,
};

struct Source {
  std::string bytes;
  std::string lines;                   // the whole conversion
  std::vector<std::size_t> lineEnds;   // 0-based offset of each paragraph's 0x06
  std::vector<std::size_t> lineBytes;  // output bytes up to and including each line
};

// 38 bytes with no 0x00, so the paragraphs begin at position 39; then
// paragraphs of many lengths, the 0x01 that ends the text, and bytes after
// it that hold paragraph ends but must never be written.
Source MakeSource(int paragraphs) {
  Source source;
  source.bytes = std::string(38, 'H');
  for (int i = 0; i < paragraphs; ++i) {
    const std::string paragraph(static_cast<std::size_t>((i * 37) % 150), static_cast<char>('a' + i % 26));
    source.bytes += paragraph;
    source.lineEnds.push_back(source.bytes.size());
    source.bytes += '\x06';
    source.lines += paragraph + "\r\n";
    source.lineBytes.push_back(source.lines.size());
  }
  source.bytes += "\x01 after the text\x06 never\x06";
  return source;
}

struct Scenario {
  const char* name;
  std::optional<std::string> oldDestination;  // nothing: no destination yet
  TransferSizes sizes;
  // Enough for several reads and writes of the sizes.
  int paragraphs;
  bool piped = false;  // the source is a pipe, read once
  // The destination has a second name, and is written in place.
  bool secondName = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

struct Variant {
  std::string name;
  std::optional<Refusal> refusal;
  // Instead of a refusal: a write that takes only this many bytes, or a disk
  // with room for only this many bytes of the write.
  std::optional<std::size_t> accepted;
  std::optional<std::size_t> room;
};

Refusal Plain(DosError error, ExtendedReason extended = ExtendedReason::kNone) { return {error, extended}; }

// fillDisk: the write-outs meet a disk that fills, rather than writes that
// take part of their bytes (a copy of a piped source takes room of the disk
// before the destination is cut, so its scenario has no exact fill point).
std::vector<Variant> VariantsFor(Step step, std::size_t writeCount, bool fillDisk) {
  std::vector<Variant> variants;
  const bool opening = step == Step::kProbeOpen || step == Step::kSourceOpen || step == Step::kDestinationOpen ||
                       step == Step::kDestinationOpenBoth || step == Step::kDestinationCreate ||
                       step == Step::kDestinationReopen ||
                       step == Step::kReplacementCreate || step == Step::kModeCopy;
  if (opening) {
    variants.push_back({"file not found", Plain(DosError::kFileNotFound), std::nullopt, std::nullopt});
    variants.push_back({"path not found", Plain(DosError::kPathNotFound), std::nullopt, std::nullopt});
    variants.push_back({"no free handle", Plain(DosError::kTooManyOpenFiles), std::nullopt, std::nullopt});
    variants.push_back({"invalid drive", Plain(DosError::kInvalidDrive), std::nullopt, std::nullopt});
    variants.push_back({"access denied, no directory entry", Plain(DosError::kAccessDenied, ExtendedReason::kNoDirectoryEntry), std::nullopt, std::nullopt});
    variants.push_back({"access denied, no extended reason", Plain(DosError::kAccessDenied), std::nullopt, std::nullopt});
  }
  variants.push_back({"general failure", Plain(DosError::kGeneralFailure), std::nullopt, std::nullopt});
  variants.push_back({"disk full at the call", Plain(DosError::kAccessDenied, ExtendedReason::kDiskFull), std::nullopt, std::nullopt});
  variants.push_back({"access denied", Plain(DosError::kAccessDenied, ExtendedReason::kAccessDenied), std::nullopt, std::nullopt});
  variants.push_back({"sharing violation", Plain(DosError::kAccessDenied, ExtendedReason::kSharingViolation), std::nullopt, std::nullopt});
  variants.push_back({"lock violation", Plain(DosError::kAccessDenied, ExtendedReason::kLockViolation), std::nullopt, std::nullopt});
  const std::pair<const char*, HardwareFailure> hardware[] = {
      {"write-protected", HardwareFailure::kWriteProtected}, {"unknown unit", HardwareFailure::kUnknownUnit},
      {"not ready", HardwareFailure::kNotReady},             {"unknown media", HardwareFailure::kUnknownMedia},
      {"out of paper", HardwareFailure::kOutOfPaper},        {"write fault", HardwareFailure::kWriteFault},
      {"hardware sharing", HardwareFailure::kSharingViolation}, {"hardware lock", HardwareFailure::kLockViolation},
      {"other hardware", HardwareFailure::kOther},
  };
  for (const auto& [name, failure] : hardware) {
    variants.push_back({name, Hardware(failure), std::nullopt, std::nullopt});
  }
  // The name no longer holds the file the run opened: a link, or another
  // file, put there since. Found at the replacement's making, the file
  // opened is written in place instead; at its move, the move is refused.
  if (step == Step::kReplacementCreate) {
    variants.push_back({"a link there now", Plain(DosError::kAccessDenied, ExtendedReason::kSymbolicLink), std::nullopt, std::nullopt});
    variants.push_back({"another file there now", Plain(DosError::kAccessDenied, ExtendedReason::kOtherFile), std::nullopt, std::nullopt});
  }
  if (step == Step::kReplacementMove) {
    variants.push_back({"another file there meanwhile", Plain(DosError::kAccessDenied, ExtendedReason::kOtherFile), std::nullopt, std::nullopt});
  }
  if (step == Step::kWriteOut && fillDisk) {
    variants.push_back({"disk full", std::nullopt, std::nullopt, 0});
    variants.push_back({"disk fills half way", std::nullopt, std::nullopt, writeCount / 2});
  }
  if (step == Step::kCopyWrite || (step == Step::kWriteOut && !fillDisk)) {
    variants.push_back({"nothing accepted", std::nullopt, 0, std::nullopt});
    variants.push_back({"half accepted", std::nullopt, writeCount / 2, std::nullopt});
  }
  return variants;
}

// The ErrorCode of a failed call, or nothing when the conversion goes on.
// characterDevice: the call was made on the pipe itself; destinationExists:
// there is a destination before the run.
std::optional<int> ExpectedCode(Step step, const Variant& variant, bool characterDevice, bool destinationExists) {
  if (!variant.refusal) return 61;  // a write the disk has no room for
  // Only a way round: refused for any reason, the look and the open for
  // writing are made apart, and find the file as it is. "Not found" where a
  // file is: the new file made for the name finds it taken at its commit,
  // and leaves it as it is.
  if (step == Step::kDestinationOpenBoth) {
    const bool taken = destinationExists && variant.refusal->error == DosError::kFileNotFound &&
                       variant.refusal->hardware == HardwareFailure::kNone;
    return taken ? std::optional<int>(70) : std::nullopt;
  }
  // An old text that cannot be read again only differs: the new one is
  // written as ever.
  if (step == Step::kOldRead) return std::nullopt;
  const Refusal& refusal = *variant.refusal;
  switch (refusal.hardware) {
    case HardwareFailure::kNone: break;
    case HardwareFailure::kWriteProtected: return 70;
    case HardwareFailure::kUnknownUnit: return 68;
    case HardwareFailure::kNotReady: return characterDevice ? 24 : 71;
    case HardwareFailure::kUnknownMedia: return 72;
    case HardwareFailure::kOutOfPaper: return 27;
    case HardwareFailure::kWriteFault: return 25;
    case HardwareFailure::kSharingViolation: return 70;
    case HardwareFailure::kLockViolation: return 70;
    case HardwareFailure::kOther: return 57;
  }
  if (step == Step::kReplacementCreate &&
      (refusal.extended == ExtendedReason::kSymbolicLink || refusal.extended == ExtendedReason::kOtherFile)) {
    return std::nullopt;
  }
  if (refusal.extended == ExtendedReason::kOtherFile) return 70;
  const bool denied = refusal.error == DosError::kAccessDenied;
  const bool sharing = refusal.extended == ExtendedReason::kSharingViolation ||
                       refusal.extended == ExtendedReason::kLockViolation;
  // Reasons with a code of their own at every call of a file on disk.
  const std::optional<int> own = refusal.extended == ExtendedReason::kDiskFull        ? std::optional<int>(61)
                                 : refusal.error == DosError::kTooManyOpenFiles ? std::optional<int>(87)
                                                                                : std::nullopt;
  switch (step) {
    case Step::kDestinationOpenBoth:  // above, whatever the refusal
    case Step::kOldRead:
      return std::nullopt;
    case Step::kGuardOpen:
      // Nothing there to keep; else a disk file that cannot be read is not
      // written over, for the reason its opening for writing would give.
      if (!destinationExists || refusal.error == DosError::kFileNotFound ||
          refusal.error == DosError::kPathNotFound) {
        return std::nullopt;
      }
      if (own) return own;
      if (denied) return sharing ? 70 : 75;
      return 67;
    case Step::kProbeOpen:
    case Step::kSourceOpen:
    case Step::kDestinationOpen:
      if (own) return own;
      if (refusal.error == DosError::kPathNotFound) return 76;
      if (refusal.error == DosError::kFileNotFound) {
        if (step == Step::kProbeOpen) return 53;
        return std::nullopt;  // created, opened again, converted
      }
      if (denied) return sharing ? 70 : 75;
      return step == Step::kProbeOpen ? 53 : step == Step::kSourceOpen ? 75 : 67;
    case Step::kDestinationReopen:
      if (own) return own;
      if (refusal.error == DosError::kFileNotFound) return 53;
      if (denied) return sharing ? 70 : 75;
      return 67;
    case Step::kDestinationCreate:
    case Step::kReplacementCreate:
    case Step::kModeCopy:
      if (own) return own;
      if (denied) {
        const bool noEntry = refusal.extended == ExtendedReason::kNoDirectoryEntry ||
                             refusal.extended == ExtendedReason::kNone;
        return noEntry ? 67 : 75;
      }
      if (refusal.error == DosError::kFileNotFound) return 53;
      return 67;
    case Step::kCopyCreate:
      return refusal.extended == ExtendedReason::kDiskFull ? 61 : 75;
    case Step::kCopyRead:
      return 57;
    case Step::kCopyWrite:
      if (own) return own;
      return denied && sharing ? 70 : 75;
    case Step::kRead:
    case Step::kCut:
    case Step::kWriteOut:
    case Step::kProbeClose:
      if (characterDevice) return 57;
      [[fallthrough]];
    case Step::kSourceClose:
    case Step::kDestinationClose:
    case Step::kReplacementMove:
    case Step::kGuardRead:
    case Step::kGuardClose:
    case Step::kSourceLock:
    case Step::kDestinationLock:
    case Step::kSourceSize:
    case Step::kSourceSizeAtEnd:
      if (own) return own;
      return denied && sharing ? 70 : 75;
  }
  return std::nullopt;
}

// The word of the file a step handles: the one a message names.
std::string WordOf(Step step) {
  switch (step) {
    case Step::kDestinationOpen:
    case Step::kDestinationOpenBoth:
    case Step::kDestinationCreate:
    case Step::kDestinationReopen:
    case Step::kDestinationClose:
    case Step::kCut:
    case Step::kWriteOut:
    case Step::kGuardOpen:
    case Step::kGuardRead:
    case Step::kGuardClose:
    case Step::kDestinationLock:
    case Step::kReplacementCreate:
    case Step::kModeCopy:
    case Step::kReplacementMove:
    case Step::kOldRead:
      return "DST.TXT";
    // The copy of a pipe names the folder it is made in.
    case Step::kCopyCreate:
    case Step::kCopyWrite:
      return "C:\\TEMP";
    default:
      return "SRC.OPL";
  }
}

std::string Message(std::optional<int> code, Step step) {
  if (!code) return "";
  switch (*code) {
    case 53: return "File not found - " + WordOf(step) + "\r\n";
    case 57: return "Device I/O error\r\n";
    case 61:
      return step == Step::kCopyWrite || step == Step::kCopyCreate ? "Disk full - C:\\TEMP\r\n" : "Disk full\r\n";
    case 67: return "Too many files\r\n";
    case 87: return "Too many open files - " + WordOf(step) + "\r\n";
    default: return cases::Fallback(*code, WordOf(step));
  }
}

struct RunResult {
  int status = -1;
  std::string output;
  std::string errors;
  std::optional<std::string> destination;
  std::string source;
  std::size_t openHandles = 0;
  bool signalsHeld = false;  // still, at the end of the run
  int diskResets = 0;
  std::vector<Logged> log;
};

RunResult Convert(const Source& source, const Scenario& scenario, std::vector<FakePlatform::Fault> faults,
                  std::optional<std::size_t> diskCapacity = std::nullopt) {
  FakePlatform fake;
  fake.arguments = {"/B256", "SRC.OPL", "DST.TXT"};
  fake.AddFile(kSource, source.bytes)->characterDevice = scenario.piped;
  if (scenario.oldDestination) fake.AddFile(kDestination, *scenario.oldDestination);
  if (scenario.secondName) fake.AddLink("C:/WORK/SECOND.TXT", kDestination);
  fake.faults = std::move(faults);
  fake.diskCapacity = diskCapacity;
  Recorder recorder(fake);
  RunResult run;
  run.status = RunProgram(recorder, scenario.sizes);
  run.output = fake.output;
  run.errors = fake.errors;
  if (fake.HasFile(kDestination)) run.destination = fake.FileBytes(kDestination);
  run.source = fake.FileBytes(kSource);
  run.openHandles = fake.OpenHandles();
  run.signalsHeld = fake.signalsHeld;
  run.diskResets = fake.diskResets;
  run.log = std::move(recorder.log);
  return run;
}

// What each call of the clean run was, from its path or handle.
std::vector<Step> Steps(const std::vector<Logged>& log) {
  std::vector<Step> steps;
  // both: the destination's open for reading and writing, its start read
  // before it is locked.
  Handle probe = -1, source = -1, destination = -1, guard = -1, copy = -1, both = -1, old = -1;
  bool created = false;
  bool read = false;
  for (const Logged& entry : log) {
    switch (entry.call) {
      case Call::kOpen:
        if (entry.path == kSource) {
          // The probe's handle is the source's, unless it is opened again.
          steps.push_back(probe == -1 ? Step::kProbeOpen : Step::kSourceOpen);
          if (probe == -1) probe = entry.handle;
          source = entry.handle;
        } else if (entry.access == Access::kRead) {
          steps.push_back(Step::kGuardOpen);
          guard = entry.handle;
        } else if (entry.access == Access::kReadWrite) {
          steps.push_back(Step::kDestinationOpenBoth);
          both = destination = entry.handle;
        } else {
          steps.push_back(created ? Step::kDestinationReopen : Step::kDestinationOpen);
          destination = entry.handle;
        }
        break;
      case Call::kCreate:
        created = true;
        steps.push_back(Step::kDestinationCreate);
        break;
      case Call::kClose:
        steps.push_back(entry.handle == source  ? Step::kSourceClose
                        : entry.handle == probe ? Step::kProbeClose
                        : entry.handle == guard ? Step::kGuardClose
                                                : Step::kDestinationClose);
        break;
      case Call::kRead:
        steps.push_back(entry.handle == old                           ? Step::kOldRead
                        : entry.handle == guard || entry.handle == both ? Step::kGuardRead
                        : entry.handle == probe && copy != -1         ? Step::kCopyRead
                                                                      : Step::kRead);
        read = read || entry.handle == source;
        break;
      case Call::kCreateTemporary:
        steps.push_back(Step::kCopyCreate);
        // The copy is the source from here on.
        copy = source = entry.handle;
        break;
      case Call::kLock: steps.push_back(entry.handle == source ? Step::kSourceLock : Step::kDestinationLock); break;
      case Call::kSize: steps.push_back(read ? Step::kSourceSizeAtEnd : Step::kSourceSize); break;
      case Call::kWrite:
        steps.push_back(entry.handle == copy ? Step::kCopyWrite : Step::kWriteOut);
        break;
      // A clean run cuts only a destination written in place, before its
      // first write-out.
      case Call::kTruncate: steps.push_back(Step::kCut); break;
      case Call::kCreateReplacement:
        steps.push_back(Step::kReplacementCreate);
        // The lines go to the replacement from here on; the old file is
        // only read.
        old = destination;
        destination = entry.handle;
        break;
      case Call::kCopyMode: steps.push_back(Step::kModeCopy); break;
      case Call::kCommitReplacement: steps.push_back(Step::kReplacementMove); break;
      default: ADD_FAILURE() << "unexpected call in a conversion"; steps.push_back(Step::kRead);
    }
    EXPECT_TRUE(entry.call != Call::kRead || entry.handle == source || entry.handle == guard ||
                entry.handle == both || entry.handle == old || (copy != -1 && entry.handle == probe))
        << "only the source is read, the destination's start before it is opened for writing, and the old "
           "file the replacement stands in for";
    EXPECT_TRUE(entry.call != Call::kWrite || entry.handle == destination || entry.handle == copy)
        << "only the destination is written, and the copy of a pipe";
  }
  return steps;
}

class FaultMatrixTest : public testing::TestWithParam<Scenario> {};

TEST_P(FaultMatrixTest, EveryFaultAtEveryCall) {
  const Scenario& scenario = GetParam();
  const Source source = MakeSource(scenario.paragraphs);
  const RunResult clean = Convert(source, scenario, {});
  ASSERT_EQ(clean.errors, "");
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(clean.destination, source.lines);
  const std::vector<Step> steps = Steps(clean.log);

  // The destination as it stands before the conversion touches it.
  const auto untouched = [&](std::size_t index) -> std::optional<std::string> {
    if (scenario.oldDestination) return scenario.oldDestination;
    for (std::size_t i = 0; i < index; ++i) {
      if (steps[i] == Step::kDestinationCreate) return std::string();
    }
    return std::nullopt;
  };
  // The destination is open once its lock is taken and its replacement
  // made; until then a failure leaves it untouched.
  std::size_t destinationOpened = clean.log.size();
  bool replaced = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i] == Step::kDestinationLock || steps[i] == Step::kReplacementCreate || steps[i] == Step::kModeCopy) {
      destinationOpened = i;
    }
    replaced = replaced || steps[i] == Step::kReplacementCreate;
  }

  std::map<Call, int> occurrences;
  int runs = 0;
  for (std::size_t index = 0; index < clean.log.size(); ++index) {
    const Logged& call = clean.log[index];
    const Step step = steps[index];
    const int occurrence = ++occurrences[call.call];

    // What had happened before this call in the clean run: the bytes the
    // destination got and whether it had been cut. The lines accepted are
    // those before the position of the next read of the source, since a
    // read is made only for a pass that begins at the end of the last line
    // (or for the lead block, before any line); after the last read, all.
    std::size_t writtenOut = 0;
    bool cut = false;
    for (std::size_t i = 0; i < index; ++i) {
      if (steps[i] == Step::kCut) cut = true;
      if (steps[i] == Step::kWriteOut) writtenOut += clean.log[i].count;
    }
    std::int64_t nextRead = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = index; i < clean.log.size(); ++i) {
      if (steps[i] == Step::kRead) {
        nextRead = clean.log[i].at;
        break;
      }
    }
    std::size_t accepted = 0;
    for (std::size_t line = 0; line < source.lineEnds.size(); ++line) {
      if (static_cast<std::int64_t>(source.lineEnds[line]) < nextRead) accepted = source.lineBytes[line];
    }

    for (const Variant& variant : VariantsFor(step, call.count, !scenario.piped)) {
      SCOPED_TRACE(testing::Message() << "call " << index + 1 << " (" << static_cast<int>(call.call) << " #"
                                      << occurrence << ", step " << static_cast<int>(step) << "): "
                                      << variant.name);
      std::vector<FakePlatform::Fault> faults;
      std::optional<std::size_t> capacity;
      if (variant.room) {
        // The old file keeps its room until the replacement moves over it;
        // one written in place gives it up at the cut.
        const std::size_t old = scenario.secondName ? 0 : scenario.oldDestination.value_or("").size();
        capacity = source.bytes.size() + old + writtenOut + *variant.room;
      } else {
        faults.push_back({call.call, occurrence, variant.refusal, variant.accepted});
        // A refused read of a window is followed by a read of the block
        // alone; only when that is refused too does the run fail.
        if (step == Step::kRead && scenario.sizes.readWindow > 0) {
          faults.push_back({call.call, occurrence + 1, variant.refusal, variant.accepted});
        }
      }
      const RunResult run = Convert(source, scenario, faults, capacity);
      ++runs;
      const bool onPipe = scenario.piped && (step == Step::kCopyRead || step == Step::kProbeClose);
      const std::optional<int> code = ExpectedCode(step, variant, onPipe, scenario.oldDestination.has_value());

      std::optional<std::string> destination;
      if (!code) {
        destination = source.lines;
      } else if (index <= destinationOpened || step == Step::kReplacementMove || step == Step::kDestinationOpenBoth) {
        destination = untouched(index);
      } else if (step == Step::kCut || step == Step::kWriteOut) {
        // Of what the disk took, the complete lines stay.
        const std::size_t onDisk = writtenOut + variant.room.value_or(variant.accepted.value_or(0));
        std::size_t whole = 0;
        for (std::size_t end : source.lineBytes) {
          if (end <= onDisk) whole = end;
        }
        destination = cut || replaced ? source.lines.substr(0, whole) : untouched(index);
      } else {
        destination = source.lines.substr(0, accepted);
      }

      EXPECT_EQ(run.errors, Message(code, step));
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(run.status, code.value_or(0));
      // A pipe is read once; a file is never changed.
      if (!scenario.piped) {
        EXPECT_EQ(run.source, source.bytes);
      }
      EXPECT_EQ(run.destination, destination);
      EXPECT_EQ(run.openHandles, 0U);
      EXPECT_FALSE(run.signalsHeld) << "a run ends with the signals let go";
      if (code && variant.refusal && variant.refusal->hardware == HardwareFailure::kWriteProtected) {
        EXPECT_GE(run.diskResets, 1) << "disks are reset before a write-protect failure is reported";
      }
    }
  }
  // Every kind of call of a conversion was broken somewhere.
  // One written in place has its cut instead of a replacement.
  std::vector<Call> kinds = {Call::kOpen, Call::kClose, Call::kRead, Call::kWrite, Call::kLock,
                             scenario.piped ? Call::kCreateTemporary : Call::kSize};
  if (scenario.secondName) {
    kinds.push_back(Call::kTruncate);
  } else {
    kinds.insert(kinds.end(), {Call::kCreateReplacement, Call::kCommitReplacement});
    // A new file has no old one's mode to take.
    if (scenario.oldDestination) kinds.push_back(Call::kCopyMode);
  }
  for (Call kind : kinds) {
    EXPECT_GT(occurrences[kind], 0) << static_cast<int>(kind);
  }
  EXPECT_GT(occurrences[Call::kWrite], 3) << "the source gives several writes";
  EXPECT_GT(occurrences[Call::kRead], 2) << "the source gives several reads";
  RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Destinations, FaultMatrixTest,
                         testing::Values(Scenario{"Existing", std::string(900, 'O'), kDosTransfers, 30},
                                         Scenario{"New", std::nullopt, kDosTransfers, 30},
                                         Scenario{"Piped", std::string(900, 'O'), kDosTransfers, 30, true},
                                         Scenario{"ExistingOfTwoNames", std::string(900, 'O'), kDosTransfers, 30, false, true},
                                         Scenario{"ExistingGathered", std::string(900, 'O'), {}, 2000},
                                         Scenario{"NewGathered", std::nullopt, {}, 2000}),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace gleantxt
