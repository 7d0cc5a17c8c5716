#pragma once
// What a zipped backup is known by, and where its entries may go: pure
// functions of bytes and names, so that the rules that keep an entry inside
// the target folder are the same on every host and tested without one.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gleantxt {

// Whether a file beginning with these bytes is a zip archive: a local file
// header first, or the end record alone of an archive with no entry. Known
// by its bytes, whatever its name.
bool IsArchiveStart(std::span<const char> start);

// The folder an archive's entries are read into: its own name with a final
// ".zip", in any case, dropped (backup.zip gives backup); a name that is
// only ".zip", or has no such ending, is kept whole.
std::string ArchiveFolderName(std::string_view fileName);

// An entry's name in UTF-8, from the bytes its zip stores. The zip format
// keeps a name in CP437 unless the entry says it is UTF-8, and a name said
// to be UTF-8 arrives here as UTF-8 already; but many tools wrote UTF-8
// without saying so, while a real CP437 name (a backup zipped on an old
// Windows) is almost never well-formed UTF-8. So a name that is well-formed
// UTF-8 is kept as it is, and any other is read as CP437, as zip.js and
// libzip read one.
std::string EntryNameUtf8(std::string_view stored);
// The same, given the entry's extra fields too: the UTF-8 form that
// Info-ZIP's field holds beside the stored name, where it is well-formed
// and the field's checksum is the stored name's (a tool that renamed the
// entry and left the field keeps the new name); else as above. libarchive
// reads the field so for the command line; the page hands the fields here.
std::string EntryNameUtf8(std::string_view stored, std::string_view extra);

// An entry's path below the archive's folder, '/' between its components;
// '/' and '\' both separate, as the tools that make archives write either,
// and empty and "." components are dropped. Nothing for a name that would
// lead out of the folder: an absolute one, one with a drive, or one with a
// ".." component, or one that Windows reads as ".."; an empty path is the archive's
// folder itself.
std::optional<std::string> EntryPathBelow(std::string_view name);

}  // namespace gleantxt
