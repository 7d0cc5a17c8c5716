#pragma once
// The files a run of the target-folder form is given: each source named on
// the command line, a folder walked to every depth, everything in name
// order, so that every run over the same tree meets the same files in the
// same order, however many conversions it runs at once.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/Failure.h"
#include "platform/Platform.h"

namespace gleantxt {

struct FoundFile {
  // The platform path that opens it; below a named folder, made of the
  // names the listings gave (Spelling::kListed).
  std::string path;
  // The name the messages show: as typed, then as spelt on disk below a
  // folder that was named.
  std::string shown;
  // Where its text goes, relative to the target folder, '/' between the
  // components: the named file's own name, or its path below the folder.
  std::string target;
  bool named = false;  // named on the command line itself
  EntryKind kind = EntryKind::kFile;
  // Why it could not be reached (a missing source, a folder that cannot be
  // listed); it then has no target.
  std::optional<Failure> failure;
};

// The named sources are taken in the byte order of their names, each
// folder's entries in the byte order of theirs, a folder's files at its
// place among them. A symbolic link to a folder met in a walk is listed as
// such and not walked, so a walk never loops; one named on the command line
// is walked, as it was asked for.
std::vector<FoundFile> FindFiles(Platform& platform, std::span<const std::string> names);

}  // namespace gleantxt
