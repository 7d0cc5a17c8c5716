/*
 * Takes an entry's attributes and identity from one query on its open handle, so both describe the
 * same entry.
 */
#include "platform/WindowsEntry.h"

#include <cstdint>

namespace gleantxt {

std::optional<EntryFacts> FactsOf(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(entry, &information)) return std::nullopt;
  // Widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
  return EntryFacts{information.dwFileAttributes,
                    FileIdentity{information.dwVolumeSerialNumber,
                                 (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                                     information.nFileIndexLow}};
}

}  // namespace gleantxt
