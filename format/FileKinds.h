#pragma once
// What a file that is no program is, told from its first bytes, so that a
// run that skips it can say why. Psion's own files begin with three 32-bit
// identifiers: the kind of store, the kind of file and, for a document, the
// application that made it.

#include <span>
#include <string>

namespace gleantxt {

// Bytes a file's kind is told from: the three identifiers.
inline constexpr std::size_t kKindSpan = 12;

// The kind in a few words, for a file whose first bytes (as many as it has;
// only kKindSpan are looked at) are these and which is not a Program editor file:
// "translated program", "Psion document of another application (Word)",
// the same without the name where the application is not one of the well
// known, "Psion file of another kind", or "not a Psion file".
std::string FileKindText(std::span<const char> start);

// Whether those bytes begin one of Psion's own files, of any kind: a store
// identifier first. No text begins so, a NUL in its second byte.
bool IsPsionFile(std::span<const char> start);

// What a file is that is neither a file of bytes, a folder nor a link: it
// is never opened.
inline constexpr std::string_view kDeviceOrPipe = "device or pipe";

}  // namespace gleantxt
