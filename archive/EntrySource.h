#pragma once
// An entry of a zipped backup as a source of the forms that recognise
// programs: read through the same TextSource as a file, so that an entry
// converts exactly as the same bytes on disk would.

#include <memory>
#include <string>

#include "archive/ArchiveReader.h"
#include "files/TextSource.h"

namespace gleantxt {

// The entry Next just gave, to be read before the next one is asked for.
// One larger than any program is refused (103) by its stated size before
// anything of it is read, or by what is read of it where the archive
// states none or too little.
std::unique_ptr<TextSource> OpenEntry(Platform& platform, ArchiveReader& archive, const ArchiveEntry& entry,
                                      const std::string& shown);

// The whole of the entry Next just gave, refused as OpenEntry refuses it.
std::string ReadEntry(ArchiveReader& archive, const ArchiveEntry& entry, const std::string& shown);

// Bytes held in memory as a source's pull gives them; they must outlive it.
TextSource::Pull MemoryPull(const std::string& bytes);

}  // namespace gleantxt
