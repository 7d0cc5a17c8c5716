// The reader of a build without libarchive: every archive is refused by
// name, and the run goes on with the rest.

#include "archive/ArchiveReader.h"
#include "errors/Failure.h"

namespace gleantxt {

struct ArchiveReader::State {};

ArchiveReader::ArchiveReader(Platform&, const ArchiveSource&, std::string shown) {
  RaiseError(code::kArchivesNotBuilt, shown);
}

ArchiveReader::~ArchiveReader() = default;

std::optional<ArchiveEntry> ArchiveReader::Next() { return std::nullopt; }

std::size_t ArchiveReader::Read(char*, std::size_t) { return 0; }

std::string_view ArchiveReader::Library() { return {}; }

}  // namespace gleantxt
