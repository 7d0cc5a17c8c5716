#pragma once
// The destination must never be the open source under another name: the
// source would be lost. These are the checks its opening makes.

#include <optional>
#include <string_view>

#include "files/HostFile.h"

namespace gleantxt {

class SameFile {
 public:
  // The source open beside the destination; nothing when there is none.
  // passesPermissions false: what is open is a copy of a pipe or device,
  // whose permissions are the copy's, not the source's.
  explicit SameFile(const HostFile* source, bool passesPermissions = true)
      : source_(source), passesPermissions_(passesPermissions) {}

  // 55 naming the source when a disk source has the same normalised path.
  void RefusePath(std::string_view path) const;
  // 55 naming the source when the handle reaches it all the same (a link,
  // '/' for '\', another case that matched the same file, standard output
  // redirected to it); the handle is closed first.
  void RefuseSecondName(Platform& platform, Handle handle, const std::optional<FileIdentity>& identity) const;
  // The source's handle, whose permissions a new destination takes, as cp
  // gives them; -1 when there is no source, or none with permissions.
  Handle Source() const {
    return passesPermissions_ && source_ != nullptr && source_->IsOpen() ? source_->handle : -1;
  }

 private:
  const HostFile* source_;
  bool passesPermissions_;
};

}  // namespace gleantxt
