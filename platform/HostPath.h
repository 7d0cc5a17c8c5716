#pragma once
// The one mapping from a DOS path to a POSIX path. Drive C: is the root of
// the host's file system; each component is matched in its exact case first,
// then case-insensitively, the smallest matching name winning, so the same
// tree always gives the same answer.

#include <optional>
#include <string>
#include <string_view>

namespace gleantxt {

struct HostPath {
  std::string path;
  // Whether every directory on the way exists: a missing file is then "file
  // not found" rather than "path not found".
  bool directoryExists = true;
};

// Nothing for a drive other than C:.
std::optional<HostPath> MapDosPath(std::string_view dosPath);

}  // namespace gleantxt
