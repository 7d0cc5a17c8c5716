#pragma once
// The one mapping from a platform path ("C:/DIR/Name") to a POSIX path.
// Drive C: is the root of the host's file system, so "/home/me/x.opl" typed
// is "C:/home/me/x.opl" here and that file again. Only '/' separates: a '\'
// in a component is a byte of a name. Each component, however long, is
// matched in its exact case first, then case-insensitively, the smallest
// matching name winning, so the same tree always gives the same answer.

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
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

// The paths already walked, by the platform path that named them: the
// folders ("C:/DIR/") and the names found in another case than written. A
// run opens a few files, mostly in one folder, several times each (the
// source is probed, then opened), and adds files to the tree but never
// folders, so what was found is still there: each is looked up once, and
// only what was found is kept. Threads that share a platform share it.
class WalkedPaths {
 public:
  std::optional<std::string> FindFolder(std::string_view dosFolder) { return Find(folders_, dosFolder); }
  void KeepFolder(std::string_view dosFolder, const std::string& host) { Keep(folders_, dosFolder, host); }
  std::optional<std::string> FindName(std::string_view dosPath) { return Find(names_, dosPath); }
  void KeepName(std::string_view dosPath, const std::string& host) { Keep(names_, dosPath, host); }

 private:
  using Paths = std::map<std::string, std::string, std::less<>>;
  std::optional<std::string> Find(const Paths& paths, std::string_view dosPath);
  void Keep(Paths& paths, std::string_view dosPath, const std::string& host);

  // Read for almost every path, written once for each folder.
  std::shared_mutex lock_;
  Paths folders_;
  Paths names_;
};

// The host path of a platform path taken as typed, when that needs no
// look-up: the folders on the way as the walk kept them, or, where it has
// none, every component as written (what the walk gives whenever each is
// there in that case, which opening the path then shows). Nothing where a
// look-up is needed: another drive, an empty component, a path longer than
// the host takes in one call, a last component matched in any case.
// fromWalk: the folders came from walked, and need no keeping.
std::optional<HostPath> MapAsTyped(std::string_view dosPath, Spelling spelling, WalkedPaths& walked, bool* fromWalk);
// Keeps the folder of a path opened as typed (MapAsTyped): later paths in
// it need no look-up either.
void KeepTypedFolder(std::string_view dosPath, const std::string& hostPath, WalkedPaths& walked);

// Nothing for a drive other than C:. With Spelling::kExact the last
// component is taken as written, never matched in another case; with
// Spelling::kListed every component is. With walked, the folders on the way
// are taken from it when it has them, and kept there.
std::optional<HostPath> MapDosPath(std::string_view dosPath, Spelling spelling, WalkedPaths* walked = nullptr);

}  // namespace gleantxt
