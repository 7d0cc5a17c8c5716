#pragma once
// A path longer than the host takes in one call (PATH_MAX: a working
// directory may be deeper than that) is reached all the same: the *at calls
// get the descriptor of a folder on the way and the rest of the path below
// it, short enough for them.

#include <dirent.h>

#include <string>

namespace gleantxt {

class PathAt {
 public:
  explicit PathAt(const std::string& path);
  ~PathAt();
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;

  // AT_FDCWD, or a folder on the way, open for as long as this lives.
  int folder() const { return folder_; }
  // The path below folder(); the path itself when it is short enough.
  const char* name() const { return name_.c_str(); }
  // The errno of a folder on the way that could not be opened; 0 when the
  // path can be asked after.
  int error() const { return error_; }

 private:
  int folder_;
  bool owned_ = false;
  std::string name_;
  int error_ = 0;
};

// opendir(3) for a path of any length; nullptr with errno set when refused.
DIR* OpenFolderAt(const std::string& path);

}  // namespace gleantxt
