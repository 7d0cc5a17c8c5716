#pragma once

#include <string>
#include <string_view>

#include "files/Word.h"
#include "platform/Platform.h"

namespace gleantxt {

struct NormalisedPath {
  // The full path in upper case, where two names of one file compare equal
  // (but for a '..' left to the kernel, see NormalisePath), and in the case
  // the user typed, which is what gets opened: a new file takes that case.
  Word path;
  // A '*' or '?' in the last component.
  bool wildcard = false;
};

// Builds the full path for a file name: "C:/DIR/NAME", the drive, the
// current directory, '.' dropped and '..' taken as below, '/' after the drive
// and between the components whichever separator was typed. A component is
// never cut: the host's names are as long as the host allows. Consults the
// platform only for the current drive and directory and for the bytes its
// names cannot hold. Raises 64 for a control byte, a byte the host refuses or
// a '..' above the root by DOS's rule, and 68 for a drive without a current
// directory, each naming the name in upper case, the word the messages show.
//
// A '..' is the DOS form's by DOS's rule: it takes the component before it
// away on the name. The forms of today's tools (-t, --stdout, --to-program)
// take it as the host does (Platform::ParentInFileSystem): where that is in
// the file system, the '..' stays in the path, followed by '/', for the
// kernel to resolve, as ls and cp have it resolved: "gone/.." is then no
// folder at all, and "link/.." the parent of the link's target.
enum class Parent { kOnTheName, kAsTheHostTakesIt };
NormalisedPath NormalisePath(std::string_view name, Platform& platform, Parent parent = Parent::kOnTheName);

}  // namespace gleantxt
