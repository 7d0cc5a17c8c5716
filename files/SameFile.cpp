#include "files/SameFile.h"

namespace gleantxt {

void SameFile::RefusePath(std::string_view path) const {
  // The message names the open file, the one that would be lost.
  if (source_ != nullptr && source_->kind == FileKind::kDisk && source_->path == path) {
    RaiseError(code::kFileAlreadyOpen, source_->word);
  }
}

void SameFile::RefuseSecondName(Platform& platform, Handle handle, const std::optional<FileIdentity>& identity) const {
  if (!identity || source_ == nullptr || source_->identity != identity) return;
  // Nothing was written to it: the refusal that follows is what is told.
  static_cast<void>(platform.Close(handle));
  RaiseError(code::kFileAlreadyOpen, source_->word);
}

}  // namespace gleantxt
