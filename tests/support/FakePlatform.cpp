/*
 * Plays the host for tests, with files, folders, devices, locks and console held in memory. Paths
 * are folded by Key into keys for files_ and directories_, and an open handle leads through
 * handles_ to a shared FakeFile, a device or both. The calls a test can break pass through Record,
 * which counts them and hands back the fault planned for that occurrence. A replacement is written
 * under a hidden key, then either committed onto its target or discarded. Folder handles live
 * apart in folders_, and Below turns them back into paths for the ordinary path calls.
 */
#include "support/FakePlatform.h"

#include <algorithm>
#include <cstring>

#include "text/AsciiCase.h"

namespace gleantxt {

namespace {

// Takes a key as Key makes it. "C:\WORK\A" gives "C:\WORK", but "C:" has no separator and is its
// own parent, which loops and listings must allow for.
std::string DirectoryOf(const std::string& key) {
  const std::size_t separator = key.find_last_of('\\');
  return separator == std::string::npos ? key : key.substr(0, separator);
}

// For refusals without a hardware failure; the one that has such a failure is built in full in
// OpenDevice.
Refusal Plain(DosError error, ExtendedReason extended = ExtendedReason::kNone) { return {error, extended}; }

// A read of the file's, cut to its piece.
std::size_t Piece(const FakePlatform::FakeFile& file, std::size_t count) {
  // Zero means no limit. A piece of 10 answers a read of 1024 with 10 bytes at most, which makes
  // callers loop over short reads.
  return file.readPiece == 0 ? count : std::min(count, file.readPiece);
}

}  // namespace

// The root goes in directly because AddDirectory stops at keys of two characters and would never
// add it.
FakePlatform::FakePlatform() { directories_.insert("C:"); AddDirectory("C:\\WORK"); }

// "c:/work//a/" becomes "C:\WORK\A", and the root "C:\" becomes "C:", as the constructor enters
// it. The parts "." and ".." are not resolved; they stay as ordinary names.
std::string FakePlatform::Key(std::string_view path) {
  // Case-insensitive, either separator, repeated and trailing separators
  // ignored: the form every DOS name of one file shares.
  std::string key;
  for (char byte : path) {
    const char folded = byte == '/' ? '\\' : UpperCase(byte);
    if (folded == '\\' && !key.empty() && key.back() == '\\') continue;
    key += folded;
  }
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

// Enters the folder and each one above it: "C:\A\B" adds "C:\A\B" and "C:\A". It needs a full path
// with its drive, since the loop ends when the cutting reaches the two characters of the drive.
void FakePlatform::AddDirectory(const std::string& path) {
  std::string key = Key(path);
  while (key.size() > 2) {
    directories_.insert(key);
    key = DirectoryOf(key);
  }
}

// Makes the missing parent folders too. The returned pointer is the very object the fake uses, so
// a test can set its flags or change its bytes later.
std::shared_ptr<FakePlatform::FakeFile> FakePlatform::AddFile(const std::string& path, std::string bytes) {
  const std::string key = Key(path);
  AddDirectory(DirectoryOf(key));
  auto file = std::make_shared<FakeFile>();
  file->bytes = std::move(bytes);
  // A file already under this name is replaced by a new object; handles open on the old one keep
  // the old bytes.
  files_[key] = file;
  storedNames_[key] = path;
  return file;
}

// Both names share one FakeFile, so a write through one shows through the other and LinkCount sees
// two. The existing file must be there, or at() throws; parent folders are not added, unlike in
// AddFile.
void FakePlatform::AddLink(const std::string& path, const std::string& existing) {
  files_[Key(path)] = files_.at(Key(existing));
  storedNames_[Key(path)] = path;
}

bool FakePlatform::HasFile(const std::string& path) const { return files_.count(Key(path)) != 0; }

// A missing file and an empty one both give an empty string; HasFile tells them apart.
std::string FakePlatform::FileBytes(const std::string& path) const {
  const auto found = files_.find(Key(path));
  return found == files_.end() ? std::string() : found->second->bytes;
}

// Gives the spelling the name was first entered with, not the one asked for, so a test can check
// the letter case of a created file.
std::string FakePlatform::StoredName(const std::string& path) const {
  const auto found = storedNames_.find(Key(path));
  return found == storedNames_.end() ? std::string() : found->second;
}

int FakePlatform::CallCount(Call call) const {
  const auto found = callCounts_.find(call);
  return found == callCounts_.end() ? 0 : found->second;
}

// Occurrences count from 1 for each kind of call, so a fault on the second write ignores the reads
// between. The result points into faults, which must not change while a caller still uses it. The
// lock is recursive because Read and Write already hold it when they come here.
const FakePlatform::Fault* FakePlatform::Record(Call call) {
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  calls.push_back(call);
  const int occurrence = ++callCounts_[call];
  for (const Fault& fault : faults) {
    // The first match wins. Whether the fault refuses or only shortens the call is left to the
    // caller.
    if (fault.call == call && fault.occurrence == occurrence) return &fault;
  }
  return nullptr;
}

// Counts the bytes that diskCapacity limits. A file of 100 bytes with two names counts 100, not
// 200, and character devices take no room. Replacements not yet committed count as well, since
// they stand in files_.
std::size_t FakePlatform::DiskUsed() const {
  std::set<const FakeFile*> counted;
  std::size_t used = 0;
  for (const auto& [key, file] : files_) {
    if (!file->characterDevice && counted.insert(file.get()).second) used += file->bytes.size();
  }
  // Temporary files have no key in files_, so they are found through their handles.
  for (const auto& [handle, open] : handles_) {
    if (open.temporary) used += open.file->bytes.size();
  }
  return used;
}

std::optional<std::string> FakePlatform::CurrentDirectory(char drive) {
  // C: is the one drive here; nothing is answered for another letter.
  if (drive != 'C') return std::nullopt;
  return currentDirectory;
}

// Its disk folds case, as Windows' do: the spelling changes nothing.
Outcome<Handle> FakePlatform::Open(std::string_view path, Access access, Spelling) {
  // Recorded before any check, so an open that fails on its path still counts as an occurrence.
  if (const Fault* fault = Record(Call::kOpen); fault && fault->refusal) return *fault->refusal;
  const std::string key = Key(path);
  if (key.size() < 2 || key.substr(0, 2) != "C:") return Plain(DosError::kInvalidDrive);
  // Comes before the file lookup, so a folder is refused as access denied rather than reported as
  // missing.
  if (directories_.count(key) != 0) return Plain(DosError::kAccessDenied, ExtendedReason::kAccessDenied);
  const auto found = files_.find(key);
  if (found == files_.end()) {
    // A missing name in an existing folder and a missing folder are different errors, and the
    // program's messages depend on which one it gets.
    return Plain(directories_.count(DirectoryOf(key)) != 0 ? DosError::kFileNotFound : DosError::kPathNotFound);
  }
  if (access != Access::kRead && found->second->readOnly) {
    return Plain(DosError::kAccessDenied, ExtendedReason::kAccessDenied);
  }
  // Both ways only a disk file, as the interface says.
  if (access == Access::kReadWrite && found->second->characterDevice) return Plain(DosError::kInvalidAccess);
  // Files, devices, temporaries and folders draw from one rising counter, so a closed number is
  // not handed out again and finds no entry.
  const Handle handle = nextHandle_++;
  handles_[handle] = OpenHandle{found->second, std::nullopt, access, 0, std::nullopt, false};
  return handle;
}

// Only makes the name exist; it opens nothing.
Status FakePlatform::Create(std::string_view path, Spelling, Handle) {
  if (const Fault* fault = Record(Call::kCreate); fault && fault->refusal) return *fault->refusal;
  const std::string key = Key(path);
  if (key.size() < 2 || key.substr(0, 2) != "C:") return Plain(DosError::kInvalidDrive);
  if (directories_.count(DirectoryOf(key)) == 0) return Plain(DosError::kPathNotFound);
  // An existing file keeps its bytes and its stored spelling.
  if (files_.count(key) == 0) {
    files_[key] = std::make_shared<FakeFile>();
    storedNames_[key] = std::string(path);
  }
  return {};
}

Outcome<Handle> FakePlatform::OpenDevice(Device device, Access access, const SerialSettings& serial) {
  if (const Fault* fault = Record(Call::kOpenDevice); fault && fault->refusal) return *fault->refusal;
  if (missingDevices.count(device) != 0) {
    // The one refusal that carries a hardware failure, as a missing unit does.
    return Refusal{DosError::kGeneralFailure, ExtendedReason::kNone, HardwareFailure::kUnknownUnit};
  }
  if (device == Device::kCom1 || device == Device::kCom2) lastSerial = serial;
  std::shared_ptr<FakeFile> file;
  // Redirected output keeps its device and gains a file, so Write appends to that file instead of
  // to output. The named file must have been added before, or at() throws.
  if ((device == Device::kConsole || device == Device::kScreen) && standardOutputFile) {
    file = files_.at(Key(*standardOutputFile));
  }
  if (device == Device::kStandardInput && standardInputFile) file = files_.at(Key(*standardInputFile));
  const Handle handle = nextHandle_++;
  handles_[handle] = OpenHandle{file, device, access, 0, std::nullopt, false};
  return handle;
}

// Erasing the entry also frees its lock and, for a temporary file, the bytes, which nothing else
// owns.
Status FakePlatform::Close(Handle handle) {
  const Fault* fault = Record(Call::kClose);
  // Released whatever the answer, as the interface promises.
  handles_.erase(handle);
  if (fault && fault->refusal) return *fault->refusal;
  return {};
}

Outcome<std::size_t> FakePlatform::Read(Handle handle, char* buffer, std::size_t count) {
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  if (const Fault* fault = Record(Call::kRead); fault && fault->refusal) return *fault->refusal;
  OpenHandle& open = handles_.at(handle);
  // A device without a file behind it reads as already at its end.
  if (!open.file) return std::size_t{0};
  std::string& bytes = open.file->bytes;
  // A character device has no position: what is read is removed from the front, and the piece
  // limit does not apply.
  if (open.file->characterDevice) {
    const std::size_t got = std::min(count, bytes.size());
    if (got > 0) std::memcpy(buffer, bytes.data(), got);
    bytes.erase(0, got);
    return got;
  }
  // A pointer past the end, as after a Truncate, gives 0 here; a plain subtraction would wrap to a
  // huge count.
  const std::size_t available = open.pointer < bytes.size() ? bytes.size() - open.pointer : 0;
  const std::size_t got = std::min(Piece(*open.file, count), available);
  if (got > 0) std::memcpy(buffer, bytes.data() + open.pointer, got);
  open.pointer += got;
  return got;
}

Outcome<std::size_t> FakePlatform::ReadAt(Handle handle, char* buffer, std::size_t count, std::int64_t offset) {
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  if (const Fault* fault = Record(Call::kRead); fault && fault->refusal) return *fault->refusal;
  OpenHandle& open = handles_.at(handle);
  // A negative offset is turned away before the cast, which would make it a huge position.
  if (!open.file || offset < 0) return Plain(DosError::kGeneralFailure);
  const std::string& bytes = open.file->bytes;
  const auto from = static_cast<std::size_t>(offset);
  // Of 10 bytes, a read of 5 at offset 8 gets 2; at or past the end it gets 0, which is no
  // refusal.
  const std::size_t got = from < bytes.size() ? std::min(Piece(*open.file, count), bytes.size() - from) : 0;
  if (got > 0) std::memcpy(buffer, bytes.data() + from, got);
  // The interface leaves the file pointer unsaid; Windows leaves it after
  // what was read, and so does this.
  open.pointer = from + got;
  return got;
}

Outcome<std::size_t> FakePlatform::Write(Handle handle, const char* bytes, std::size_t count) {
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  // Kept for the whole call, since a fault without a refusal may still cut the number of bytes
  // accepted.
  const Fault* fault = Record(Call::kWrite);
  if (fault && fault->refusal) return *fault->refusal;
  OpenHandle& open = handles_.at(handle);
  if (open.device && !open.file) {
    std::string& sink = *open.device == Device::kConsole ? output : deviceOutput[*open.device];
    std::size_t accepted = fault && fault->accepted ? std::min(*fault->accepted, count) : count;
    // The room is a total over all writes to the device. With room for 10 and 8 taken, a write of
    // 5 gets 2 accepted and the next one 0.
    if (const auto room = deviceRoom.find(*open.device); room != deviceRoom.end()) {
      std::size_t& taken = deviceTaken_[*open.device];
      accepted = std::min(accepted, room->second > taken ? room->second - taken : 0);
      taken += accepted;
    }
    sink.append(bytes, accepted);
    return accepted;
  }
  std::string& data = open.file->bytes;
  // Devices and redirected output append; the pointer and the disk's capacity play no part.
  if (open.file->characterDevice || open.device) {
    const std::size_t accepted = fault && fault->accepted ? std::min(*fault->accepted, count) : count;
    data.append(bytes, accepted);
    return accepted;
  }
  // Returns before the resize below, so an empty write does not lengthen a file whose pointer lies
  // past its end.
  if (count == 0) return std::size_t{0};
  std::size_t accepted = count;
  if (fault && fault->accepted) accepted = std::min(accepted, *fault->accepted);
  if (diskCapacity) {
    // Only growth costs room; overwriting is free. In a file of 100 bytes, 30 bytes at 90 grow it
    // by 20; with 5 free, 15 are accepted and the file ends at 105.
    const std::size_t growth = open.pointer + accepted > data.size() ? open.pointer + accepted - data.size() : 0;
    const std::size_t free = *diskCapacity > DiskUsed() ? *diskCapacity - DiskUsed() : 0;
    if (growth > free) accepted -= growth - free;
  }
  // If the pointer lies past the end, the gap is filled with zeros.
  if (data.size() < open.pointer + accepted) data.resize(open.pointer + accepted);
  std::memcpy(data.data() + open.pointer, bytes, accepted);
  open.pointer += accepted;
  return accepted;
}

// Borrows the handle's pointer for one Write and puts it back, even when that Write is refused.
// The lock spans all of it, so no other thread's Read or Write meets the borrowed position.
Outcome<std::size_t> FakePlatform::WriteAt(Handle handle, const char* bytes, std::size_t count, std::int64_t offset) {
  const std::lock_guard<std::recursive_mutex> guard(lock_);
  // Counted and broken as a write, at the pointer it is given.
  OpenHandle& open = handles_.at(handle);
  // Refused here without being recorded, as Write, which does the counting, is not reached.
  if (!open.file || offset < 0) return Plain(DosError::kGeneralFailure);
  const std::size_t pointer = open.pointer;
  open.pointer = static_cast<std::size_t>(offset);
  const Outcome<std::size_t> written = Write(handle, bytes, count);
  open.pointer = pointer;
  return written;
}

bool FakePlatform::IsCharacterDevice(Handle handle) {
  const OpenHandle& open = handles_.at(handle);
  // The device is asked first, since a handle may have no file. Redirected output thus still
  // counts as a device.
  return open.device.has_value() || open.file->characterDevice;
}

bool FakePlatform::IsTerminal(Handle handle) {
  const OpenHandle& open = handles_.at(handle);
  // Here the file decides when there is one, so output redirected to a file answers for that file
  // and not for the console.
  if (open.file) return open.file->terminal;
  return *open.device == Device::kConsole ? outputIsConsole : terminals.count(*open.device) != 0;
}

std::size_t FakePlatform::PipeBuffer(Handle handle, std::size_t wanted) {
  const OpenHandle& open = handles_.at(handle);
  // Only console output that does not go to a real console has a buffer to size. Otherwise the
  // answer is 0 and pipeBufferAsked keeps its value.
  if (!open.device || *open.device != Device::kConsole || outputIsConsole) return 0;
  pipeBufferAsked = wanted;
  return std::min(wanted, pipeBufferLimit);
}

Status FakePlatform::SetRawMode(Handle) {
  if (const Fault* fault = Record(Call::kSetRaw); fault && fault->refusal) return *fault->refusal;
  return {};
}

std::optional<FileIdentity> FakePlatform::Identity(Handle handle) {
  const OpenHandle& open = handles_.at(handle);
  // Asks for a file, not for the absence of a device: output redirected to a disk file has an
  // identity and can be recognised as the source.
  if (!open.file || open.file->characterDevice) return std::nullopt;
  // The object's address serves as the file number, so two links compare equal. It holds only as
  // long as the object lives.
  return FileIdentity{1, reinterpret_cast<std::uintptr_t>(open.file.get())};
}

}  // namespace gleantxt

namespace gleantxt {

// Closing erases the entry, so anything above 0 after a run is a temporary file left open.
std::size_t FakePlatform::OpenTemporaries() const {
  return static_cast<std::size_t>(
      std::count_if(handles_.begin(), handles_.end(), [](const auto& entry) { return entry.second.temporary; }));
}

// A missing file and an unlocked one give the same answer, and foreignLock is not reported.
std::optional<LockMode> FakePlatform::LockOn(const std::string& path) const {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) return std::nullopt;
  for (const auto& [handle, open] : handles_) {
    if (open.file == found->second && open.lock) return open.lock;
  }
  return std::nullopt;
}

// The handle must have a file behind it; a bare device has no size to give.
Outcome<std::int64_t> FakePlatform::Size(Handle handle) {
  if (const Fault* fault = Record(Call::kSize); fault && fault->refusal) return *fault->refusal;
  return static_cast<std::int64_t>(handles_.at(handle).file->bytes.size());
}

// Counted and broken as a Size.
Outcome<std::int64_t> FakePlatform::OpenedSize(Handle handle) { return Size(handle); }

Status FakePlatform::Truncate(Handle handle, std::int64_t length) {
  if (const Fault* fault = Record(Call::kTruncate); fault && fault->refusal) return *fault->refusal;
  if (length < 0) return Plain(DosError::kGeneralFailure);
  // A greater length extends the file with zeros. The handle's pointer stays where it was.
  handles_.at(handle).file->bytes.resize(static_cast<std::size_t>(length));
  return {};
}

Status FakePlatform::Lock(Handle handle, LockMode mode) {
  if (const Fault* fault = Record(Call::kLock); fault && fault->refusal) return *fault->refusal;
  OpenHandle& open = handles_.at(handle);
  // Two shared locks get along; an exclusive one on either side conflicts.
  const auto conflicts = [mode](const std::optional<LockMode>& held) {
    return held && (mode == LockMode::kExclusive || *held == LockMode::kExclusive);
  };
  bool refused = conflicts(open.file->foreignLock);
  for (const auto& [other, entry] : handles_) {
    // The handle's own lock is skipped, so locking again changes its mode instead of refusing
    // itself.
    if (other != handle && entry.file == open.file && conflicts(entry.lock)) refused = true;
  }
  if (refused) return Plain(DosError::kAccessDenied, ExtendedReason::kLockViolation);
  open.lock = mode;
  return {};
}

std::string FakePlatform::TemporaryFolder() { return "C:\\TEMP"; }

Outcome<Handle> FakePlatform::CreateTemporary() {
  if (const Fault* fault = Record(Call::kCreateTemporary); fault && fault->refusal) return *fault->refusal;
  const Handle handle = nextHandle_++;
  // The file hangs on the handle alone: without a key it is in no listing and HasFile cannot find
  // it. The last value marks it for DiskUsed and OpenTemporaries.
  OpenHandle open{std::make_shared<FakeFile>(), std::nullopt, Access::kWrite, 0, std::nullopt, true};
  handles_[handle] = open;
  return handle;
}

// Says what stands at a path without opening it; a missing name is told from a missing folder as
// Open does.
Outcome<EntryKind> FakePlatform::KindOf(std::string_view path) {
  if (const Fault* fault = Record(Call::kKindOf); fault && fault->refusal) return *fault->refusal;
  const std::string key = Key(path);
  if (directories_.count(key) != 0) return EntryKind::kFolder;
  if (const auto found = files_.find(key); found != files_.end()) {
    return found->second->characterDevice ? EntryKind::kOther : EntryKind::kFile;
  }
  return Plain(directories_.count(DirectoryOf(key)) != 0 ? DosError::kFileNotFound : DosError::kPathNotFound);
}

Outcome<std::vector<FolderEntry>> FakePlatform::ListFolder(std::string_view path) {
  if (const Fault* fault = Record(Call::kListFolder); fault && fault->refusal) return *fault->refusal;
  const std::string key = Key(path);
  if (directories_.count(key) == 0) return Plain(files_.count(key) != 0 ? DosError::kAccessDenied : DosError::kPathNotFound);
  std::vector<FolderEntry> entries;
  // Either separator ends the folder part, because stored names keep the spelling they came in.
  const auto lastComponent = [](const std::string& full) { return full.substr(full.find_last_of("\\/") + 1); };
  // Walking the stored names leaves out replacements still being written, which get none before
  // their commit.
  for (const auto& [file, stored] : storedNames_) {
    const auto found = files_.find(file);
    if (DirectoryOf(file) != key || found == files_.end()) continue;
    entries.push_back({lastComponent(stored), found->second->characterDevice ? EntryKind::kOther : EntryKind::kFile});
  }
  for (const std::string& directory : directories_) {
    // The first test keeps the root, its own parent, out of its own listing. Folders have only
    // their key, so their names come out in upper case.
    if (directory != key && DirectoryOf(directory) == key) entries.push_back({lastComponent(directory), EntryKind::kFolder});
  }
  return entries;
}

// Its disk folds case: any spelling reaches the file.
std::string FakePlatform::SpelledPath(std::string_view path) { return std::string(path); }

std::string FakePlatform::NameFromUtf8(std::string_view name) { return std::string(name); }

Status FakePlatform::MakeFolder(std::string_view path) {
  if (const Fault* fault = Record(Call::kMakeFolder); fault && fault->refusal) return *fault->refusal;
  const std::string key = Key(path);
  // A file of that name is in the way, but a folder already there is accepted as if just made. One
  // level is made at a time, unlike in AddDirectory.
  if (files_.count(key) != 0) return Plain(DosError::kAccessDenied);
  if (directories_.count(DirectoryOf(key)) == 0) return Plain(DosError::kPathNotFound);
  directories_.insert(key);
  return {};
}

}  // namespace gleantxt

namespace gleantxt {

// Includes the hidden keys of replacements, so a test can see one that was left behind.
std::vector<std::string> FakePlatform::FileKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, file] : files_) keys.push_back(key);
  return keys;
}

int FakePlatform::LinkCount(Handle handle) {
  const OpenHandle& open = handles_.at(handle);
  // A bare device counts as having one name. A temporary file gets 0 from the count below, as no
  // key leads to it.
  if (!open.file) return 1;
  return static_cast<int>(std::count_if(files_.begin(), files_.end(),
                                        [&open](const auto& entry) { return entry.second == open.file; }));
}

Outcome<Handle> FakePlatform::CreateReplacement(std::string_view path, Handle) {
  if (const Fault* fault = Record(Call::kCreateReplacement); fault && fault->refusal) return *fault->refusal;
  const std::string key = Key(path);
  if (key.size() < 2 || key.substr(0, 2) != "C:") return Plain(DosError::kInvalidDrive);
  const std::string folder = DirectoryOf(key);
  if (directories_.count(folder) == 0) return Plain(DosError::kPathNotFound);
  // Replacing an existing file is a second point a test can break, standing for the copying of its
  // mode; no mode is copied here.
  if (files_.count(key) != 0) {
    if (const Fault* fault = Record(Call::kCopyMode); fault && fault->refusal) return *fault->refusal;
  }
  const std::string name = key.substr(folder.size() + 1);
  // For "C:\WORK\OUT.TXT" the first key is "C:\WORK\.OUT.TXT.GLEANTXT-1". The rising number keeps
  // two replacements of one target apart.
  const std::string replacementKey = folder + "\\." + name + ".GLEANTXT-" + std::to_string(++replacementsMade_);
  auto file = std::make_shared<FakeFile>();
  files_[replacementKey] = file;
  const Handle handle = nextHandle_++;
  handles_[handle] = OpenHandle{file, std::nullopt, Access::kWrite, 0, std::nullopt, false};
  // What stands at the target now is remembered, so that the commit can tell whether another file
  // has taken its place.
  const auto old = files_.find(key);
  replacements_[handle] = Replacement{replacementKey, key, std::string(path), false,
                                      old != files_.end() ? old->second : nullptr};
  return handle;
}

// Once the handle is known as a replacement, it and the hidden key are gone whatever the answer,
// so a failed commit needs no discard. The planned fault is fetched first but answered only after
// that clearing.
Status FakePlatform::CommitReplacement(Handle replacement) {
  const Fault* fault = Record(Call::kCommitReplacement);
  const auto found = replacements_.find(replacement);
  if (found == replacements_.end()) return Plain(DosError::kInvalidHandle);
  // Copied, because the erase below ends the life of the entry.
  const Replacement made = found->second;
  const std::shared_ptr<FakeFile> file = files_.at(made.key);
  replacements_.erase(found);
  handles_.erase(replacement);
  files_.erase(made.key);
  if (fault && fault->refusal) return *fault->refusal;
  const auto there = files_.find(made.targetKey);
  // A file that must be new gives way to anything at its target. A replacement is refused only if
  // a file stood there at its creation and a different one does now; a target that has vanished,
  // or appeared since, does not stop it.
  const bool taken = made.onlyNew ? there != files_.end()
                                  : made.replaced && there != files_.end() && there->second != made.replaced;
  if (taken) return Refusal{DosError::kAccessDenied, ExtendedReason::kOtherFile};
  // The name moves to the new object while the old one is untouched, so its other links and open
  // handles keep the old bytes.
  files_[made.targetKey] = file;
  // An existing target keeps the spelling it had; only a new one takes the caller's.
  if (storedNames_.count(made.targetKey) == 0) storedNames_[made.targetKey] = made.targetName;
  return {};
}

// After a commit the handle is no longer known and nothing is removed, so the new file stays.
void FakePlatform::DiscardReplacement(Handle replacement) {
  handles_.erase(replacement);
  const auto found = replacements_.find(replacement);
  if (found == replacements_.end()) return;
  files_.erase(found->second.key);
  replacements_.erase(found);
}

// Gives nothing for a number that is no open folder; callers turn that into an invalid handle.
// "C:/OUT" and "A" give "C:/OUT/A", while a path holding any backslash is joined with one.
std::optional<std::string> FakePlatform::Below(Handle folder, std::string_view name) const {
  const auto found = folders_.find(folder);
  if (found == folders_.end()) return std::nullopt;
  // Joined as the folder's path is written.
  const char* separator = found->second.find('\\') == std::string::npos && found->second.find('/') != std::string::npos ? "/" : "\\";
  return found->second + separator + std::string(name);
}

// Counted as kOpenTargetFolder too, so the occurrences of both calls run on together.
Outcome<Handle> FakePlatform::OpenFolder(std::string_view path) { return OpenTargetFolder(path); }

Outcome<Handle> FakePlatform::OpenTargetFolder(std::string_view path) {
  if (const Fault* fault = Record(Call::kOpenTargetFolder); fault && fault->refusal) return *fault->refusal;
  if (directories_.count(Key(path)) == 0) return Plain(files_.count(Key(path)) != 0 ? DosError::kAccessDenied : DosError::kPathNotFound);
  const Handle handle = nextHandle_++;
  // The path is kept as given rather than as a key, so that files made below it get their stored
  // names in that spelling.
  folders_[handle] = std::string(path);
  return handle;
}

Outcome<Handle> FakePlatform::MakeFolderIn(Handle folder, std::string_view name) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Plain(DosError::kInvalidHandle);
  // Counted and broken as a MakeFolder. As that accepts a folder already there, this then opens
  // it; the opening itself is not recorded.
  if (const Status made = MakeFolder(*path); !made.ok()) return made.refusal();
  const Handle handle = nextHandle_++;
  folders_[handle] = *path;
  return handle;
}

Outcome<std::vector<FolderEntry>> FakePlatform::ListFolderIn(Handle folder) {
  const auto found = folders_.find(folder);
  if (found == folders_.end()) return Plain(DosError::kInvalidHandle);
  return ListFolder(std::string(found->second));
}

Outcome<Handle> FakePlatform::OpenIn(Handle folder, std::string_view name) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Plain(DosError::kInvalidHandle);
  const auto found = files_.find(Key(*path));
  if (found != files_.end() && found->second->characterDevice) {
    // Counted by hand, as Open is not reached, so that later opens keep their occurrence numbers.
    Record(Call::kOpen);
    return Refusal{DosError::kInvalidAccess, ExtendedReason::kNotAFile};
  }
  return Open(*path, Access::kRead, Spelling::kExact);
}

Outcome<Handle> FakePlatform::CreateNewIn(Handle folder, std::string_view name, Handle) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Plain(DosError::kInvalidHandle);
  const Outcome<Handle> made = CreateReplacement(*path, -1);
  // Creation succeeds even if the target already exists; it is CommitReplacement that refuses
  // then.
  if (made.ok()) replacements_.at(made.value()).onlyNew = true;
  return made;
}

Outcome<Handle> FakePlatform::CreateDestinationIn(Handle folder, std::string_view name, Handle like) {
  return CreateNewIn(folder, name, like);
}

// Unlike CreateNewIn it leaves onlyNew unset, so the commit may take the place of the file that
// stood there.
Outcome<Handle> FakePlatform::CreateReplacementIn(Handle folder, std::string_view name, Handle old) {
  const std::optional<std::string> path = Below(folder, name);
  if (!path) return Plain(DosError::kInvalidHandle);
  return CreateReplacement(*path, old);
}

void FakePlatform::CloseFolder(Handle folder) { folders_.erase(folder); }

HostConditions FakePlatform::Conditions() { return {version, memoryAvailable}; }

std::vector<std::string> FakePlatform::Arguments() { return arguments; }

void FakePlatform::TakeOverFailureHandling() { ++takeOvers; }

void FakePlatform::RestoreFailureHandling() { ++restores; }

// 0 is input and 1 output; any other number is taken as the error stream.
bool FakePlatform::IsConsole(int standardHandle) {
  return standardHandle == 0 ? inputIsConsole : standardHandle == 1 ? outputIsConsole : errorIsConsole;
}

// The width belongs to the error stream, so redirecting that gives 0 even when output is a
// console.
std::size_t FakePlatform::TerminalColumns() { return errorIsConsole ? terminalColumns : 0; }

std::string_view FakePlatform::HostLineEnd() { return hostLineEnd; }

Outcome<std::size_t> FakePlatform::WriteStandardOutput(std::string_view bytes) {
  // Shares its string with writes to the console device, so a test sees both in the order they
  // came. It is not recorded and cannot be broken by a fault.
  output += bytes;
  return bytes.size();
}

void FakePlatform::WriteStandardError(std::string_view bytes) { errors += bytes; }

// Only counted, so tests do not wait.
void FakePlatform::Delay(int) { ++delays; }

void FakePlatform::FlushAndReadKey() { ++keysRead; }

char FakePlatform::CurrentDrive() { return 'C'; }

std::string_view FakePlatform::RefusedNameBytes() { return refusedNameBytes; }

bool FakePlatform::ParentInFileSystem() { return parentInFileSystem; }

ReservedName FakePlatform::ReservedNameOf(std::string_view name) {
  const auto found = reservedNames.find(std::string(name));
  return found == reservedNames.end() ? ReservedName::kNone : found->second;
}

void FakePlatform::ResetDisks() { ++diskResets; }

void FakePlatform::FlushBeforeMoves(bool on) { durable = on; }

void FakePlatform::HoldEndingSignals(bool held) {
  // Counts changes from free to held; holding again while held adds nothing.
  if (held && !signalsHeld) ++holds;
  signalsHeld = held;
}

int FakePlatform::ThisProcessor() { return processor; }

// Notes the processor to avoid and leaves the thread where it is.
void FakePlatform::KeepThreadOffProcessor(std::thread&, int avoided) { keptOff = avoided; }

}  // namespace gleantxt
