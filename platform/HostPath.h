#pragma once
// The one mapping from a platform path ("C:/DIR/Name") to a POSIX path.
// Drive C: is the root of the host's file system, so "/home/me/x.opl" typed
// is "C:/home/me/x.opl" here and that file again. Only '/' separates: a '\'
// in a component is a byte of a name. Each component, however long, is
// matched in its exact case first, then case-insensitively, the smallest
// matching name winning, so the same tree always gives the same answer.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace gleantxt {

struct HostPath {
  std::string path;
  // Whether every directory on the way exists: a missing file is then "file
  // not found" rather than "path not found".
  bool directoryExists = true;
};

// Nothing for a drive other than C:. With Spelling::kExact the last
// component is taken as written, never matched in another case; with
// Spelling::kListed every component is.
std::optional<HostPath> MapDosPath(std::string_view dosPath, Spelling spelling);

}  // namespace gleantxt
