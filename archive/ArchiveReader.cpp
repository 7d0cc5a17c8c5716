#include "archive/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#if !defined(_WIN32)
#include <locale.h>
#endif

#include "files/HostFile.h"
#include "files/RefusalCodes.h"
#include "errors/Failure.h"
#include "format/ArchiveNames.h"

namespace gleantxt {

namespace {

// Large reads cost few calls, as for any other source.
constexpr std::size_t kPieceSize = 65536;

#define GLEANTXT_STRINGIFY(x) #x
#define GLEANTXT_VERSION_OF(major, minor, patch) \
  "libarchive " GLEANTXT_STRINGIFY(major) "." GLEANTXT_STRINGIFY(minor) "." GLEANTXT_STRINGIFY(patch)
constexpr std::string_view kLibrary = GLEANTXT_VERSION_OF(ARCHIVE_VERSION_NUMBER / 1000000,
                                                          ARCHIVE_VERSION_NUMBER / 1000 % 1000,
                                                          ARCHIVE_VERSION_NUMBER % 1000);

ArchiveEntryKind KindOf(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return ArchiveEntryKind::kLink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return ArchiveEntryKind::kFile;
    case AE_IFDIR:
      return ArchiveEntryKind::kFolder;
    case AE_IFLNK:
      return ArchiveEntryKind::kLink;
    default:
      return ArchiveEntryKind::kOther;
  }
}

#if defined(_WIN32)
// On Windows libarchive turns every name into UTF-16 and gives it back as
// UTF-8 whatever the console's code pages; a name not said to be UTF-8 is
// read as CP437, as the zip format has it, not in the machine's own OEM
// code page.
void ReadNamesAsTheZipFormatSays(archive* reader) {
  archive_read_set_format_option(reader, "zip", "hdrcharset", "CP437");
}
const char* NameOf(archive_entry* entry) { return archive_entry_pathname_utf8(entry); }
// The names come in UTF-8 whatever the thread's locale.
class NamesInUtf8 {};
#else
// Elsewhere libarchive gives a name said to be UTF-8 in the character set
// of the calling thread's locale, and none at all where that cannot hold
// it, as the "C" locale this program runs in cannot. The thread takes a
// UTF-8 character type while libarchive reads a header, and gives it back
// after, so that the program's messages and bytes keep the locale they
// have. A name not said to be UTF-8 comes as its stored bytes, for
// EntryNameUtf8 to read.
void ReadNamesAsTheZipFormatSays(archive*) {}
const char* NameOf(archive_entry* entry) { return archive_entry_pathname(entry); }
locale_t Utf8CharacterType() {
  static const locale_t utf8 = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return made;
  }();
  return utf8;
}
class NamesInUtf8 {
 public:
  NamesInUtf8()
      : previous_(Utf8CharacterType() != static_cast<locale_t>(0) ? uselocale(Utf8CharacterType())
                                                                   : static_cast<locale_t>(0)) {}
  ~NamesInUtf8() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  NamesInUtf8(const NamesInUtf8&) = delete;
  NamesInUtf8& operator=(const NamesInUtf8&) = delete;

 private:
  locale_t previous_;
};
#endif

}  // namespace

// What libarchive's callbacks share with the reader. Nothing may be thrown
// through libarchive's own frames: a callback keeps what went wrong here and
// reports a fatal error, and the reader raises it once libarchive has
// returned.
struct ArchiveReader::State {
  Platform& platform;
  ArchiveSource source;
  std::string shown;
  archive* reader = nullptr;
  std::int64_t offset = 0;  // a disk file's next byte
  bool consumedGiven = false;
  std::unique_ptr<char[]> piece{new char[kPieceSize]};
  std::optional<Refusal> refusal;
  std::exception_ptr thrown;
  std::string entryShown;
  // An entry's read failed past recovery: the failure named it, and the
  // archive holds nothing more that can be read.
  bool ended = false;

  State(Platform& platform, const ArchiveSource& source, std::string shown)
      : platform(platform), source(source), shown(std::move(shown)) {}
  // Freed here, so that an archive refused at its opening is freed too.
  ~State() {
    if (reader != nullptr) archive_read_free(reader);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  la_ssize_t Fill(const void** buffer) {
    try {
      if (!source.disk && !consumedGiven) {
        consumedGiven = true;
        if (!source.consumed.empty()) {
          *buffer = source.consumed.data();
          return static_cast<la_ssize_t>(source.consumed.size());
        }
      }
      const Outcome<std::size_t> got = source.disk
                                           ? platform.ReadAt(source.handle, piece.get(), kPieceSize, offset)
                                           : platform.Read(source.handle, piece.get(), kPieceSize);
      if (!got.ok()) {
        refusal = got.refusal();
        return ARCHIVE_FATAL;
      }
      const std::size_t count = std::min(got.value(), kPieceSize);
      offset += static_cast<std::int64_t>(count);
      *buffer = piece.get();
      return static_cast<la_ssize_t>(count);
    } catch (...) {
      thrown = std::current_exception();
      return ARCHIVE_FATAL;
    }
  }

  la_int64_t Seek(la_int64_t to, int whence) {
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? offset : source.size;
    const std::int64_t target = base + to;
    if (target < 0) return ARCHIVE_FATAL;
    offset = target;
    return offset;
  }

  // Raises what a callback kept, else the failure libarchive reports.
  [[noreturn]] void Raise(std::string_view subject) {
    if (thrown) std::rethrow_exception(thrown);
    if (refusal) RaiseRefusal(platform, *refusal, TransferCode(*refusal, !source.disk), shown, !source.disk);
    RaiseError(code::kDamagedArchive, subject);
  }
};

#ifdef GLEANTXT_LZMA_CRC_AT_FIRST_ARCHIVE
// The constructor liblzma's copy was linked without (see CMakeLists.txt):
// its CRC-64 is picked before the first archive, once.
extern "C" void crc64_set_func(void);
#endif

ArchiveReader::ArchiveReader(Platform& platform, const ArchiveSource& source, std::string shown)
    : state_(std::make_unique<State>(platform, source, std::move(shown))) {
#ifdef GLEANTXT_LZMA_CRC_AT_FIRST_ARCHIVE
  [[maybe_unused]] static const bool crcPicked = (crc64_set_func(), true);
#endif
  State& state = *state_;
  state.reader = archive_read_new();
  if (state.reader == nullptr) throw std::bad_alloc();
  archive_read_support_format_zip(state.reader);
  ReadNamesAsTheZipFormatSays(state.reader);
  archive_read_set_callback_data(state.reader, &state);
  archive_read_set_read_callback(state.reader, [](archive*, void* data, const void** buffer) {
    return static_cast<State*>(data)->Fill(buffer);
  });
  // Only a disk file can be read by position; a pipe is read as a stream,
  // entry after entry by their own headers.
  if (source.disk) {
    archive_read_set_seek_callback(state.reader, [](archive*, void* data, la_int64_t to, int whence) {
      return static_cast<State*>(data)->Seek(to, whence);
    });
  }
  int opened = ARCHIVE_FATAL;
  {
    [[maybe_unused]] const NamesInUtf8 utf8;
    opened = archive_read_open1(state.reader);
  }
  if (opened != ARCHIVE_OK) state.Raise(state.shown);
}

ArchiveReader::~ArchiveReader() = default;

std::optional<ArchiveEntry> ArchiveReader::Next() {
  State& state = *state_;
  if (state.ended) return std::nullopt;
  archive_entry* entry = nullptr;
  int result = ARCHIVE_RETRY;
  const char* name = nullptr;
  {
    [[maybe_unused]] const NamesInUtf8 utf8;
    while (result == ARCHIVE_RETRY) result = archive_read_next_header(state.reader, &entry);
    if (result == ARCHIVE_EOF) return std::nullopt;
    // A warning is about a name's character set alone: the entry is whole.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) state.Raise(state.shown);
    name = NameOf(entry);
  }
  // Nothing to name the entry by: a name said to be UTF-8 that is not.
  if (name == nullptr) state.Raise(state.shown);
  ArchiveEntry found{state.platform.NameFromUtf8(EntryNameUtf8(name)), KindOf(entry), std::nullopt};
  if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0) {
    found.size = static_cast<std::uint64_t>(archive_entry_size(entry));
  }
  state.entryShown = state.shown + "/" + found.name;
  return found;
}

std::size_t ArchiveReader::Read(char* buffer, std::size_t count) {
  State& state = *state_;
  const la_ssize_t got = archive_read_data(state.reader, buffer, count);
  if (got < 0) {
    state.ended = got == ARCHIVE_FATAL;
    state.Raise(state.entryShown);
  }
  return static_cast<std::size_t>(got);
}

std::string_view ArchiveReader::Library() { return kLibrary; }

}  // namespace gleantxt
