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
// platform for the current drive and directory, for the bytes its names
// cannot hold and, for the DOS form's '..' (below), for what is there.
// Raises 64 for a control byte, a byte the host refuses or a '..' above the
// root by DOS's rule, and 68 for a drive without a current directory, each
// naming the name in upper case, the word the messages show.
//
// A '..' by DOS's rule (kOnTheName) takes the component before it away on
// the name. The forms of today's tools (-t, --stdout, --to-program) take it
// as the host does (Platform::ParentInFileSystem): where that is in the file
// system, the '..' stays in the path, followed by '/', for the kernel to
// resolve, as ls and cp have it resolved: "gone/.." is then no folder at
// all, and "link/.." the parent of the link's target. The DOS form
// (kOnTheNameWhereMissing) leaves it to such a host's kernel too wherever
// the component before it is there (KindOf finds it: a folder, a file, a
// link, even one that leads nowhere), so that a write never lands beside a
// link the kernel would have gone through; only a component the kernel
// finds missing is taken away on the name, which is what DOS gave for it
// and follows no link: "gone\..\x.txt" is still x.txt, and DOS's refusal
// of a '..' above the root stands.
enum class Parent { kOnTheName, kAsTheHostTakesIt, kOnTheNameWhereMissing };
NormalisedPath NormalisePath(std::string_view name, Platform& platform, Parent parent = Parent::kOnTheName);

}  // namespace gleantxt
