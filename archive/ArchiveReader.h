#pragma once
// A zipped backup's entries, one after another, read through libarchive
// from a source the platform has already opened: libarchive is handed the
// platform's reads and never opens, reads or writes a file itself, so that
// an archive is read on every host, and under the in-memory platform, as
// any other source is. A build without libarchive reads none (Library() is
// empty, and the reader refuses each archive by name).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

// Where an archive's bytes come from: the open source, from its start. A
// disk file is read by position, so that its directory at the end is read
// first and every entry is found by it; anything else (a pipe) as it comes,
// its first bytes, already read to know what it is, handed over first.
struct ArchiveSource {
  Handle handle = -1;
  bool disk = false;
  std::int64_t size = 0;      // a disk file's
  std::string_view consumed;  // a pipe's bytes already read; kept by the caller
};

enum class ArchiveEntryKind { kFile, kFolder, kLink, kOther };

struct ArchiveEntry {
  // In UTF-8 whatever the zip stores it in (EntryNameUtf8), then in the
  // bytes of the platform's names (NameFromUtf8).
  std::string name;
  ArchiveEntryKind kind = ArchiveEntryKind::kOther;
  std::optional<std::uint64_t> size;  // as the archive states it, where it does
};

class ArchiveReader {
 public:
  // Opens the archive; one that cannot be read as a zip is refused, naming
  // shown. Every failure after is raised where it happens: a refused read
  // with the code a refused read of the source has, a damaged archive as
  // such.
  ArchiveReader(Platform& platform, const ArchiveSource& source, std::string shown);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The next entry, or nothing at the archive's end, or after a failure of
  // Read that left nothing more to read. The rest of the entry before it,
  // read or not, is passed over.
  std::optional<ArchiveEntry> Next();
  // Up to count bytes more of the entry Next gave; 0 at its end. A failure
  // names the entry as shown/name.
  std::size_t Read(char* buffer, std::size_t count);

  // The library and its version, as --version names it; empty in a build
  // without it.
  static std::string_view Library();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace gleantxt
