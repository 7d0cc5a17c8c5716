#include "archive/EntrySource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/EditorFormat.h"
#include "errors/Failure.h"

namespace gleantxt {

namespace {

// The entry's bytes as they are read, refused once they pass the largest
// program: its stated size may be missing or wrong.
TextSource::Pull BoundedPull(ArchiveReader& archive, const ArchiveEntry& entry, const std::string& shown) {
  if (entry.size && *entry.size > kLargestEditorFile) RaiseError(code::kEntryTooLarge, shown);
  return [&archive, shown, pulled = std::uint64_t{0}](char* buffer, std::size_t count) mutable {
    const std::size_t got = archive.Read(buffer, count);
    pulled += got;
    if (pulled > kLargestEditorFile) RaiseError(code::kEntryTooLarge, shown);
    return got;
  };
}

}  // namespace

std::unique_ptr<TextSource> OpenEntry(Platform& platform, ArchiveReader& archive, const ArchiveEntry& entry,
                                      const std::string& shown) {
  return std::make_unique<TextSource>(platform, BoundedPull(archive, entry, shown), shown);
}

std::string ReadEntry(ArchiveReader& archive, const ArchiveEntry& entry, const std::string& shown) {
  TextSource::Pull pull = BoundedPull(archive, entry, shown);
  std::string bytes(static_cast<std::size_t>(entry.size.value_or(0)), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t got = pull(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  // Whatever comes past the stated size is kept too, as far as the bound.
  char more[4096];
  for (std::size_t got; (got = pull(more, sizeof more)) > 0;) bytes.append(more, got);
  return bytes;
}

TextSource::Pull MemoryPull(const std::string& bytes) {
  return [&bytes, at = std::size_t{0}](char* buffer, std::size_t count) mutable {
    const std::size_t got = std::min(count, bytes.size() - at);
    if (got > 0) std::memcpy(buffer, bytes.data() + at, got);
    at += got;
    return got;
  };
}

}  // namespace gleantxt
