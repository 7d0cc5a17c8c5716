#include "archive/EntrySource.h"

#include <cstdint>

#include "convert/EditorFormat.h"
#include "errors/Failure.h"

namespace gleantxt {

std::unique_ptr<TextSource> OpenEntry(Platform& platform, ArchiveReader& archive, const ArchiveEntry& entry,
                                      const std::string& shown) {
  if (entry.size && *entry.size > kLargestEditorFile) RaiseError(code::kEntryTooLarge, shown);
  auto pull = [&archive, shown, pulled = std::uint64_t{0}](char* buffer, std::size_t count) mutable {
    const std::size_t got = archive.Read(buffer, count);
    pulled += got;
    if (pulled > kLargestEditorFile) RaiseError(code::kEntryTooLarge, shown);
    return got;
  };
  return std::make_unique<TextSource>(platform, std::move(pull), shown);
}

}  // namespace gleantxt
